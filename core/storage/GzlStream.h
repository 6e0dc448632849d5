#pragma once
// GzlStream: a gzip file stream (zlib's gzip file layer, one member per stream) preceded by an 8-byte
// prefix, so that a compressed stream knows its size and can sit inside a larger file.
//
// On disk, from the position where the stream was opened for writing: the uncompressed length (u32
// little-endian), the compressed length (u32: the bytes after the prefix, trailer included), the gzip
// header 1F 8B 08 00 00 00 00 00 00 0B, raw deflate data, then the CRC-32 and the length modulo 2^32.
// Both prefix words stay 0 until the writer closes the stream. A reader never takes more bytes from the
// file than the prefix announces, and data that is not gzip data is delivered unchanged.
//
// Mode strings are zlib's: 'r' reads, 'w' or 'a' writes, a digit sets the level, 'f' the filtered and
// 'h' the Huffman-only strategy; other characters go to the C library's open mode. Results are zlib's
// codes (0 OK, 1 stream end, -1 file error, -2 stream error, -3 data error); nothing is logged. A stream
// is used by one thread; streams share nothing.

#include <cstdint>

struct GzlStream;

// Opens the file at the path; null on failure.
GzlStream* gzlopen(const char* path, const char* mode);
// Opens on an open descriptor at its current position (the stream closes the descriptor); null for a
// negative descriptor or on failure.
GzlStream* gzldopen(int descriptor, const char* mode);
// Delivers up to count bytes; the number delivered (0 at the end), -1 after a data or file error, -2
// when the stream is null or not reading. A cut prefix is a data error; at the member's end the CRC-32,
// the stored length and the prefix's compressed length are checked (a mismatch is a data error).
int gzlread(GzlStream* stream, void* buffer, uint32_t count);
// The last error: Z_STREAM_END once a whole member was read and checked.
int gzlerror(const GzlStream* stream);
// Compresses count bytes; the number consumed, -2 when the stream is null or not writing.
int gzlwrite(GzlStream* stream, const void* data, uint32_t count);
// The uncompressed length the prefix announced at open (0 for a writing stream).
uint32_t gzluncompressedlength(const GzlStream* stream);
// Finishes a writing stream (trailer, then the prefix written back), closes the file and frees the
// stream. The last error when it is negative, else -1 when the file did not close, else zlib's end code.
int gzlclose(GzlStream* stream);
