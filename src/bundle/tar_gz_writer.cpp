#include "bundle/tar_gz_writer.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

namespace nimbrel::bundle {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameField = 100;

// A number in octal, zero-padded to fill `width` - 1 digits and a NUL.
void Octal(char* field, size_t width, unsigned long long value) {
  const std::string digits = fmt::format("{:0{}o}", value, width - 1);
  std::memcpy(field, digits.data(), width - 1);
  field[width - 1] = '\0';
}

// "<length> path=<name>\n", where the length counts the whole record,
// its own digits included.
std::string PaxPathRecord(std::string_view name) {
  const size_t rest = name.size() + std::strlen(" path=\n");
  size_t length = rest + 1;
  while (fmt::formatted_size("{}", length) + rest != length) length = fmt::formatted_size("{}", length) + rest;
  return fmt::format("{} path={}\n", length, name);
}

}  // namespace

TarGzWriter::TarGzWriter(std::time_t mtime) : mtime_(mtime), stream_(std::make_unique<z_stream>()) {
  // 15 + 16: the largest window, and a gzip wrapper instead of zlib's own.
  deflateInit2(stream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
}

TarGzWriter::~TarGzWriter() { deflateEnd(stream_.get()); }

shared::Status TarGzWriter::compress(std::string_view data, int flush) {
  // zlib's interface predates const: it only reads the input.
  stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream_->avail_in = static_cast<uInt>(data.size());
  std::array<char, 64 * 1024> chunk{};
  int result = Z_OK;
  do {
    stream_->next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream_->avail_out = static_cast<uInt>(chunk.size());
    result = deflate(stream_.get(), flush);
    if (result == Z_STREAM_ERROR) return shared::Fail("compressing the archive failed");
    out_.append(chunk.data(), chunk.size() - stream_->avail_out);
  } while (stream_->avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return shared::Ok();
}

shared::Status TarGzWriter::header(std::string_view name, size_t size, mode_t mode, char type) {
  std::array<char, kBlock> block{};
  std::memcpy(block.data(), name.data(), std::min(name.size(), kNameField));
  Octal(&block[100], 8, mode & 07777);
  Octal(&block[108], 8, 0);
  Octal(&block[116], 8, 0);
  Octal(&block[124], 12, size);
  Octal(&block[136], 12, static_cast<unsigned long long>(mtime_));
  block[156] = type;
  std::memcpy(&block[257], "ustar", 6);
  std::memcpy(&block[263], "00", 2);
  // The checksum is taken with its own field read as spaces.
  std::memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (const char c : block) sum += static_cast<unsigned char>(c);
  Octal(&block[148], 7, sum);
  block[155] = ' ';
  return compress({block.data(), block.size()}, Z_NO_FLUSH);
}

shared::Status TarGzWriter::body(std::string_view content) {
  if (auto st = compress(content, Z_NO_FLUSH); !st) return st;
  static constexpr std::array<char, kBlock> kZeros{};
  return compress({kZeros.data(), (kBlock - content.size() % kBlock) % kBlock}, Z_NO_FLUSH);
}

shared::Status TarGzWriter::Add(std::string_view name, std::string_view content, mode_t mode) {
  if (finished_) return shared::Fail("the archive is finished");
  if (name.size() > kNameField) {
    // The header keeps the name's end; the pax record before it, the whole.
    const std::string record = PaxPathRecord(name);
    const std::string short_name = fmt::format("PaxHeader/{}", name.substr(name.size() - (kNameField - 10)));
    if (auto st = header(short_name, record.size(), 0644, 'x'); !st) return st;
    if (auto st = body(record); !st) return st;
  }
  if (auto st = header(name, content.size(), mode, '0'); !st) return st;
  return body(content);
}

shared::Result<std::string> TarGzWriter::Finish() {
  if (finished_) return shared::Fail("the archive is finished");
  finished_ = true;
  // Two empty blocks end a tar archive.
  if (auto st = compress(std::string(2 * kBlock, '\0'), Z_FINISH); !st) return shared::Fail(st.error());
  return std::move(out_);
}

}  // namespace nimbrel::bundle
