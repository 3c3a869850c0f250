// Fuzz target of the print tool's kept pages: the input is one page as the tool keeps it between a job's check and
// its printing (its op count, then each op's name and its compact form, or its JSON in CBOR). A page is either made
// again or refused with a JobError; the ops made again are kept once more, and what that gives reads back to the
// same bytes. The images the ops name are looked up in the examples' folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "job_spool.h"
#include "kept_bytes.h"
#include "op_table.h"

namespace {

using Json = nlohmann::ordered_json;

// Reads an op from its JSON as the job's reader does: by its name in the table of ops.
kqprint::JobOp Reread(Json op, std::size_t, std::size_t) {
  const auto named = op.is_object() ? op.find("op") : op.end();
  if (named == op.end() || !named->is_string()) throw kqprint::JobError("an op without a name");
  const kqprint::OpKind* kind = kqprint::FindOp(named->get_ref<const std::string&>());
  if (!kind) throw kqprint::JobError("an unknown op");
  kqprint::JobFiles files(KQ_FUZZ_JOB_FOLDER);
  kqprint::JobOp read{*named, Json(), kind->read(op, files)};
  read.fields = std::move(op);
  return read;
}

// The page's kept bytes, as the spool writes them.
std::string Kept(const kqprint::JobPage& page) {
  std::string out;
  kqprint::kept::Put(out, static_cast<std::uint32_t>(page.ops.size()));
  kqprint::CompactRun run;
  for (const kqprint::JobOp& op : page.ops) kqprint::PageSpool::WriteOp(out, op, run);
  return out;
}

kqprint::JobPage Read(std::string_view bytes) {
  kqprint::JobFiles files(KQ_FUZZ_JOB_FOLDER);
  kqprint::CompactRun reading;
  return kqprint::PageSpool::ReadPage(bytes, 0, reading, &Reread, files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  kqprint::JobPage page;
  try {
    page = Read(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kqprint::JobError&) {
    return 0;
  }
  const std::string once = Kept(page);
  try {
    if (Kept(Read(once)) != once) std::abort();
  } catch (const kqprint::JobError&) {
    std::abort();
  }
  return 0;
}
