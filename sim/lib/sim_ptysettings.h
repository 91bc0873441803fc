#pragma once

// The line settings a master set on the slave side of a pseudo-terminal,
// read through the master side (Linux returns the pair's settings there).

struct TSimLineSettings {
    bool Ok = false;
    int Baud = 0;          // custom rates included
    int BitsPerChar = 10;  // start, data, parity and stop bits
};

TSimLineSettings SimReadLineSettings(int fd);
