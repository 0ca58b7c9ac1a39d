#ifndef INVALIDUTF8_H
#define INVALIDUTF8_H

#include <QtGlobal>

// The invalid sequences that Utf8Decoder's tolerant decoding meets, counted
// without decoding, sixteen bytes at a time.
//
// The decoding steps from sequence to sequence, and only continuation bytes
// (10xxxxxx) are ever stepped over: every other byte begins a sequence,
// valid or not, whatever came before it. A continuation byte begins one of
// its own (an invalid one) unless the nearest byte before it that is no
// continuation byte is a lead whose sequence, as long as its lead says,
// reaches it. So whether a sequence begins at a byte, and whether it is
// invalid, shows from the three bytes on either side: no walk is needed.
class InvalidUtf8
{
public:
    // How many invalid sequences the decoding meets among those that begin
    // in the first size - 3 bytes of data: each of them lies whole in data.
    static qint64 count(const char *data, qint64 size);

    // Whether the tolerant decoding of data of totalBytes bytes that begins
    // with these size bytes is sure to fail: they hold more invalid
    // sequences than it accepts before giving up. Text in another encoding
    // is refused that way from its first mebibytes; false for text that
    // shows few invalid sequences in its first 64 KiB, without counting on.
    static bool refuses(const char *data, qint64 size, qint64 totalBytes);
};

#endif
