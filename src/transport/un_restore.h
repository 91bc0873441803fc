#pragma once

// Sets a field to a given value when the scope ends, whatever happens in it:
// the "finally" of the operations that change a line or protocol setting for
// their duration.
template <typename T>
class TRestore {
public:
    TRestore(T &field, T valueAfter) : m_field(field), m_after(valueAfter) {}
    ~TRestore() { m_field = m_after; }
    TRestore(const TRestore &) = delete;
    TRestore &operator=(const TRestore &) = delete;

private:
    T &m_field;
    T m_after;
};
