// This unit includes the kernel's termios2 definitions, which cannot share a
// unit with <termios.h>: it is the only place that reads custom baud rates.
#include "sim_ptysettings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

TSimLineSettings SimReadLineSettings(int fd)
{
    TSimLineSettings s;
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return s;
    s.Ok = true;
    s.Baud = static_cast<int>(t.c_ospeed);
    int data = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: break;
    }
    s.BitsPerChar = 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return s;
}
