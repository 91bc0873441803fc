// Anchor of the window library; the window units of every subsystem join it.
namespace quillon::ui {
int moduleAnchor() { return 0; }
}
