#include "core/storage/GzlStream.h"

#include <stdio.h>
#include <sys/types.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kBufferSize = 16384;
constexpr int kPrefixSize = 8;
// The header every writer puts down: magic, deflate, no flags, no time, no extra flags, NTFS.
constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};

// Header flag bits.
constexpr int kHeadCrc = 0x02;
constexpr int kExtraField = 0x04;
constexpr int kOrigName = 0x08;
constexpr int kComment = 0x10;
constexpr int kReserved = 0xE0;

void PutLittle32(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t GetLittle32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

struct GzlStream {
  z_stream zs{};
  int err = Z_OK;
  int eof = 0;
  std::FILE* file = nullptr;
  std::unique_ptr<unsigned char[]> buffer;
  uLong crc = 0;
  std::string path;
  int transparent = 0;
  char mode = 0;
  off_t prefixPosition = 0;
  uint32_t uncompressedLength = 0;
  uint32_t remaining = 0;
  bool zlibReady = false;
};

namespace {

// Frees the stream; the result as gzlclose gives it.
int Destroy(GzlStream* s) {
  int result = Z_OK;
  if (s->zlibReady) result = s->mode == 'w' ? deflateEnd(&s->zs) : inflateEnd(&s->zs);
  if (s->file && std::fclose(s->file) != 0) result = Z_ERRNO;
  if (s->err < 0) result = s->err;
  delete s;
  return result;
}

// Refills the input buffer with at most min(remaining, buffer) bytes of the file. 0 at the end.
uint32_t FillInput(GzlStream* s) {
  uint32_t got = 0;
  if (s->remaining > 0) {
    const uint32_t want = s->remaining < kBufferSize ? s->remaining : kBufferSize;
    errno = 0;
    got = static_cast<uint32_t>(std::fread(s->buffer.get(), 1, want, s->file));
    s->remaining -= got;
  }
  if (got > 0) {
    s->zs.next_in = s->buffer.get();
    s->zs.avail_in = got;
  } else {
    s->eof = 1;
    if (std::ferror(s->file)) s->err = Z_ERRNO;
  }
  return got;
}

// One byte of the stream's own input, or EOF.
int GetByte(GzlStream* s) {
  if (s->eof) return EOF;
  if (s->zs.avail_in == 0 && FillInput(s) == 0) return EOF;
  --s->zs.avail_in;
  return *s->zs.next_in++;
}

// A little-endian word of the trailer; input ending before its last byte is a data error.
uLong GetLong(GzlStream* s) {
  uLong x = static_cast<uLong>(GetByte(s));
  x += static_cast<uLong>(GetByte(s)) << 8;
  x += static_cast<uLong>(GetByte(s)) << 16;
  const int c = GetByte(s);
  if (c == EOF) s->err = Z_DATA_ERROR;
  x += static_cast<uLong>(c) << 24;
  return x & 0xFFFFFFFFul;
}

// Reads the gzip header; input that is not gzip data makes the stream pass its bytes through. Called
// once, right after the prefix, with nothing buffered yet.
void CheckHeader(GzlStream* s) {
  // Buffer the first two bytes (when the stream has them) to look at the magic without consuming it.
  FillInput(s);
  while (s->zs.avail_in > 0 && s->zs.avail_in < 2 && s->remaining > 0) {
    if (std::fread(s->buffer.get() + s->zs.avail_in, 1, 1, s->file) != 1) break;
    --s->remaining;
    ++s->zs.avail_in;
  }
  if (s->zs.avail_in < 2 || s->zs.next_in[0] != kGzipHeader[0] || s->zs.next_in[1] != kGzipHeader[1]) {
    s->transparent = s->zs.avail_in != 0 ? 1 : 0;
    s->err = s->zs.avail_in != 0 ? Z_OK : Z_STREAM_END;
    return;
  }
  s->zs.next_in += 2;
  s->zs.avail_in -= 2;
  const int method = GetByte(s);
  const int flags = GetByte(s);
  if (method != Z_DEFLATED || flags == EOF || (flags & kReserved) != 0) {
    s->err = Z_DATA_ERROR;
    return;
  }
  for (int i = 0; i < 6; ++i) GetByte(s);  // time, extra flags, operating system
  if (flags & kExtraField) {
    uint32_t length = static_cast<uint32_t>(GetByte(s)) & 0xFF;
    length += (static_cast<uint32_t>(GetByte(s)) & 0xFF) << 8;
    while (length-- != 0 && GetByte(s) != EOF) {
    }
  }
  for (const int field : {kOrigName, kComment}) {
    if (flags & field) {
      int c;
      while ((c = GetByte(s)) != 0 && c != EOF) {
      }
    }
  }
  if (flags & kHeadCrc) {
    GetByte(s);
    GetByte(s);
  }
  s->err = s->eof ? Z_DATA_ERROR : Z_OK;
}

bool WriteAll(std::FILE* file, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

GzlStream* Open(const char* path, int descriptor, const char* mode) {
  if (!mode || (!path && descriptor < 0)) return nullptr;
  auto* s = new GzlStream;
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  bool append = false;
  std::string others;  // characters for the C library's open mode
  for (const char* p = mode; *p; ++p) {
    const char c = *p;
    if (c == 'r') {
      s->mode = 'r';
    } else if (c == 'w' || c == 'a') {
      s->mode = 'w';
      append = c == 'a';
    } else if (c >= '0' && c <= '9') {
      level = c - '0';
    } else if (c == 'f') {
      strategy = Z_FILTERED;
    } else if (c == 'h') {
      strategy = Z_HUFFMAN_ONLY;
    } else {
      others += c;
    }
  }
  if (s->mode == 0) {
    delete s;
    return nullptr;
  }
  s->buffer.reset(new unsigned char[kBufferSize]);
  if (s->mode == 'w') {
    if (deflateInit2(&s->zs, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) return Destroy(s), nullptr;
    s->zs.next_out = s->buffer.get();
    s->zs.avail_out = kBufferSize;
  } else {
    s->zs.next_in = s->buffer.get();
    if (inflateInit2(&s->zs, -MAX_WBITS) != Z_OK) return Destroy(s), nullptr;
  }
  s->zlibReady = true;
  s->crc = crc32(0L, Z_NULL, 0);

  // Appending opens for update and moves to the end, so that the prefix can be written back (a stream
  // opened in append mode would put every write at the end).
  const std::string openMode = (s->mode == 'r' ? "r" : append ? "r+" : "w") + others;
  if (path) {
    s->path = path;
    s->file = std::fopen(path, openMode.c_str());
    if (!s->file && append) s->file = std::fopen(path, ("w+" + others).c_str());
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "<fd:%d>", descriptor);
    s->path = name;
    s->file = fdopen(descriptor, (append ? "w" + others : openMode).c_str());
  }
  if (!s->file) return Destroy(s), nullptr;
  if (append && fseeko(s->file, 0, SEEK_END) != 0) return Destroy(s), nullptr;

  if (s->mode == 'w') {
    s->prefixPosition = ftello(s->file);
    const unsigned char zeros[kPrefixSize] = {};
    if (s->prefixPosition < 0 || !WriteAll(s->file, zeros, sizeof zeros) ||
        !WriteAll(s->file, kGzipHeader, sizeof kGzipHeader)) {
      s->err = Z_ERRNO;
    }
    return s;
  }
  // Unbuffered: the stream's own buffer is enough, and the file position then never runs ahead of what
  // the stream took (a descriptor shared with the caller stays exactly behind the stream's bytes).
  setvbuf(s->file, nullptr, _IONBF, 0);
  unsigned char prefix[kPrefixSize];
  if (std::fread(prefix, 1, sizeof prefix, s->file) != sizeof prefix) {
    // A cut prefix: no length can be trusted.
    s->err = Z_DATA_ERROR;
    return s;
  }
  s->uncompressedLength = GetLittle32(prefix);
  s->remaining = GetLittle32(prefix + 4);
  CheckHeader(s);
  return s;
}

// Writes out the rest of the deflate stream.
int Finish(GzlStream* s) {
  s->zs.avail_in = 0;
  bool done = false;
  for (;;) {
    const uint32_t length = kBufferSize - s->zs.avail_out;
    if (length != 0) {
      if (!WriteAll(s->file, s->buffer.get(), length)) {
        s->err = Z_ERRNO;
        return Z_ERRNO;
      }
      s->zs.next_out = s->buffer.get();
      s->zs.avail_out = kBufferSize;
    }
    if (done) break;
    s->err = deflate(&s->zs, Z_FINISH);
    // A second finish after everything was written reports no progress; that is no error.
    if (length == 0 && s->err == Z_BUF_ERROR) s->err = Z_OK;
    done = s->zs.avail_out != 0 || s->err == Z_STREAM_END;
    if (s->err != Z_OK && s->err != Z_STREAM_END) break;
  }
  return s->err == Z_STREAM_END ? Z_OK : s->err;
}

}  // namespace

GzlStream* gzlopen(const char* path, const char* mode) {
  if (!path) return nullptr;
  return Open(path, -1, mode);
}

GzlStream* gzldopen(int descriptor, const char* mode) {
  if (descriptor < 0) return nullptr;
  return Open(nullptr, descriptor, mode);
}

int gzlread(GzlStream* s, void* buffer, uint32_t count) {
  if (!s || s->mode != 'r' || (count > 0 && !buffer) || count > 0x7FFFFFFFu) return Z_STREAM_ERROR;
  if (s->err == Z_DATA_ERROR || s->err == Z_ERRNO) return -1;
  if (s->err == Z_STREAM_END) return 0;

  auto* out = static_cast<Bytef*>(buffer);
  Bytef* start = out;
  s->zs.next_out = out;
  s->zs.avail_out = count;

  if (s->transparent) {
    uint32_t n = s->zs.avail_in < count ? s->zs.avail_in : count;
    if (n > 0) {
      std::memcpy(out, s->zs.next_in, n);
      s->zs.next_in += n;
      s->zs.avail_in -= n;
    }
    uint32_t wanted = count - n;
    if (wanted > s->remaining) wanted = s->remaining;
    if (wanted > 0) {
      const auto got = static_cast<uint32_t>(std::fread(out + n, 1, wanted, s->file));
      s->remaining -= got;
      n += got;
    }
    if (n == 0) s->eof = 1;
    return static_cast<int>(n);
  }

  while (s->zs.avail_out != 0) {
    if (s->zs.avail_in == 0 && !s->eof) {
      FillInput(s);
      if (s->err == Z_ERRNO) break;
    }
    s->err = inflate(&s->zs, Z_NO_FLUSH);
    if (s->err == Z_BUF_ERROR && s->eof) {
      // The input ended inside the member: deliver what was produced; later reads give 0.
      s->err = Z_OK;
      break;
    }
    if (s->err == Z_NEED_DICT) s->err = Z_DATA_ERROR;
    if (s->err == Z_STREAM_END) {
      s->crc = crc32(s->crc, start, static_cast<uInt>(s->zs.next_out - start));
      start = s->zs.next_out;
      if (GetLong(s) != s->crc) {
        s->err = Z_DATA_ERROR;
      } else {
        const uLong length = GetLong(s);
        // The stored length must be the length produced, and the member must end exactly where the
        // prefix said the stream does.
        if (s->err != Z_DATA_ERROR) {
          const bool whole =
              length == (s->zs.total_out & 0xFFFFFFFFul) && s->zs.avail_in == 0 && s->remaining == 0;
          s->err = whole ? Z_STREAM_END : Z_DATA_ERROR;
        }
      }
    }
    if (s->err != Z_OK || s->eof) break;
  }
  s->crc = crc32(s->crc, start, static_cast<uInt>(s->zs.next_out - start));
  return static_cast<int>(count - s->zs.avail_out);
}

int gzlwrite(GzlStream* s, const void* data, uint32_t count) {
  if (!s || s->mode != 'w' || (count > 0 && !data) || count > 0x7FFFFFFFu) return Z_STREAM_ERROR;
  s->zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  s->zs.avail_in = count;
  while (s->zs.avail_in != 0) {
    if (s->zs.avail_out == 0) {
      s->zs.next_out = s->buffer.get();
      if (!WriteAll(s->file, s->buffer.get(), kBufferSize)) {
        s->err = Z_ERRNO;
        break;
      }
      s->zs.avail_out = kBufferSize;
    }
    s->err = deflate(&s->zs, Z_NO_FLUSH);
    if (s->err != Z_OK) break;
  }
  const uint32_t consumed = count - s->zs.avail_in;
  s->crc = crc32(s->crc, static_cast<const Bytef*>(data), consumed);
  return static_cast<int>(consumed);
}

int gzlerror(const GzlStream* s) {
  return s ? s->err : Z_STREAM_ERROR;
}

uint32_t gzluncompressedlength(const GzlStream* s) {
  return s ? s->uncompressedLength : 0;
}

int gzlclose(GzlStream* s) {
  if (!s) return Z_STREAM_ERROR;
  if (s->mode == 'w' && s->err == Z_OK && Finish(s) == Z_OK) {
    const auto consumed = static_cast<uint32_t>(s->zs.total_in);
    unsigned char trailer[8];
    PutLittle32(trailer, static_cast<uint32_t>(s->crc));
    PutLittle32(trailer + 4, consumed);
    bool ok = WriteAll(s->file, trailer, sizeof trailer);
    const off_t end = ftello(s->file);
    unsigned char prefix[kPrefixSize];
    PutLittle32(prefix, consumed);
    PutLittle32(prefix + 4, static_cast<uint32_t>(end - s->prefixPosition - kPrefixSize));
    ok = ok && end >= 0 && fseeko(s->file, s->prefixPosition, SEEK_SET) == 0 &&
         WriteAll(s->file, prefix, sizeof prefix) && fseeko(s->file, end, SEEK_SET) == 0;
    if (!ok) s->err = Z_ERRNO;
  }
  return Destroy(s);
}
