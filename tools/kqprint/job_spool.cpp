/*
 * Keeps a job's checked pages and hands them back in order. AddOp appends each op to the page
 * buffer. EndPage fills in the page's op count and moves the page into memory, or, once the page
 * or byte bound is passed, into an unnamed temporary file for the rest of the job. Read takes the
 * memory pages first and then the file's, rebuilds each through ReadPage and ends it in JobFiles
 * before passing it on. Compact ops carry CompactRun state from op to op, one run while writing
 * and a fresh one while reading, so pages are read in the order they were written.
 */
#include "job_spool.h"
#include "kept_bytes.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace kqprint {

namespace {

using Json = nlohmann::ordered_json;

// The byte after an op's name, saying whether its compact form or its CBOR follows.
enum : char { kJsonOp = 0, kCompactOp = 1 };

using kept::Get;
using kept::GetText;
using kept::Put;
using kept::PutText;
using kept::Take;

JobError KeepFailed() {
  return JobError(std::string("the checked pages cannot be kept for printing (") + std::strerror(errno) +
                  "; is the temporary folder full?)");
}

}  // namespace

void PageSpool::AddOp(const JobOp& op) {
  // Four zero bytes hold the place of the count, which EndPage writes over.
  if (page_.empty()) Put(page_, std::uint32_t{0});  // the op count, set when the page ends
  ++pageOps_;
  WriteOp(page_, op, writing_);
}

void PageSpool::WriteOp(std::string& out, const JobOp& op, CompactRun& writing) {
  PutText(out, op.op);
  // The kind is written as compact and changed to JSON only when the drawing has no compact form,
  // so the marker stays in front of whichever bytes follow.
  out += kCompactOp;
  if (op.drawing && op.drawing->WriteCompact(out, writing)) return;
  out.back() = kJsonOp;
  const std::vector<std::uint8_t> cbor = Json::to_cbor(op.fields);
  PutText(out, std::string_view(reinterpret_cast<const char*>(cbor.data()), cbor.size()));
}

void PageSpool::EndPage() {
  // A page with no ops still gets its count of zero, so it is kept as an empty page.
  if (page_.empty()) Put(page_, std::uint32_t{0});
  std::memcpy(page_.data(), &pageOps_, sizeof pageOps_);
  pageOps_ = 0;
  ++pages_;
  // Once a file exists every later page goes to it, keeping memory pages ahead of file pages; the
  // 4 is the length PutText puts in front of the page.
  if (!file_ && memoryPages_ < limit_.pages && memory_.size() + page_.size() + 4 <= limit_.bytes) {
    PutText(memory_, page_);
    ++memoryPages_;
    ClearPage();
    return;
  }
  if (!file_) {
    // The file has no name: it goes with the process, however it ends.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
      errno = ec.value();
      throw KeepFailed();
    }
    std::string name = (folder / "kqprint-pages-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) throw KeepFailed();
    // After the unlink the open stream is the only way to the file, which the system removes when
    // the stream closes or the process ends.
    unlink(name.c_str());
    file_.reset(fdopen(fd, "w+b"));
    if (!file_) {
      close(fd);
      throw KeepFailed();
    }
    // The memory buffer takes no more pages from here, so its spare capacity is handed back.
    memory_.shrink_to_fit();
  }
  const auto size = static_cast<std::uint32_t>(page_.size());
  if (std::fwrite(&size, sizeof size, 1, file_.get()) != 1 ||
      std::fwrite(page_.data(), 1, page_.size(), file_.get()) != page_.size())
    throw KeepFailed();
  ClearPage();
}

void PageSpool::ClearPage() {
  // A page of very many ops gives its buffer back rather than keep it for the pages after.
  if (page_.capacity() > kPageBufferBytes)
    std::string().swap(page_);
  else
    page_.clear();
}

JobPage PageSpool::ReadPage(std::string_view in, std::size_t index, CompactRun& reading, const Reread& reread,
                            JobFiles& files) {
  JobPage page;
  const auto ops = Get<std::uint32_t>(in);
  // An op takes at least its name's count, its kind and one byte of its own.
  page.ops.reserve(std::min<std::size_t>(ops, in.size() / 6));
  for (std::uint32_t i = 0; i < ops; ++i) {
    std::string name(GetText(in));
    // Take throws when the bytes end before the kind byte.
    if (Take(in, 1)[0] == kCompactOp) {
      page.ops.push_back(JobOp{std::move(name), Json(), ReadCompactOp(in, reading, files)});
    } else {
      const std::string_view cbor = GetText(in);
      Json op;
      try {
        op = Json::from_cbor(cbor.begin(), cbor.end());
      } catch (const Json::exception&) {
        throw JobError("the pages kept for printing hold an op that cannot be read");
      }
      // A JSON op is rebuilt by the caller's reader, given its page and index so its errors name
      // its place.
      page.ops.push_back(reread(std::move(op), index, i));
    }
  }
  // Bytes left after the last op mean the count and the ops disagree.
  if (!in.empty()) throw JobError("the pages kept for printing hold more than their ops");
  return page;
}

void PageSpool::Read(const PageSink& sink, const Reread& reread, JobFiles& files) {
  // The stream was last written at its end; flushing and seeking to the start lets the file's
  // pages be read from the first one written.
  if (file_ && (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)) throw KeepFailed();
  CompactRun reading;
  std::string_view held = memory_;
  for (std::size_t index = 0; index < pages_; ++index) {
    std::string_view in;
    // Memory pages come first, matching the order EndPage sent them.
    if (index < memoryPages_) {
      in = GetText(held);
    } else {
      std::uint32_t size = 0;
      if (std::fread(&size, sizeof size, 1, file_.get()) != 1) throw JobError("the pages kept for printing end early");
      page_.resize(size);
      if (std::fread(page_.data(), 1, size, file_.get()) != size)
        throw JobError("the pages kept for printing end early");
      in = page_;
    }
    JobPage page = ReadPage(in, index, reading, reread, files);
    // Each page is ended in JobFiles as soon as it is rebuilt, so image entries that no page holds
    // are dropped.
    files.PageDone();
    if (index >= memoryPages_) ClearPage();
    // A sink returning false stops the reading; later pages are not rebuilt.
    if (!sink(index, page)) return;
  }
}

}  // namespace kqprint
