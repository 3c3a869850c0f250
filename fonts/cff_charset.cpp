/*
 * Reads and subsets CFF font tables. ReadCffGlyphCids checks the header, the Name and Top DICT
 * INDEXes and the CharStrings INDEX, and for a CID-keyed font (one whose Top DICT has ROS) reads
 * its custom charset into a CID for each glyph, refusing duplicates. CutCidKeyedCff relies on that
 * check, then builds a new table that keeps glyph 0 and the requested glyphs, writing a new
 * charset, FDSelect, CharStrings INDEX, FDArray, and Private DICTs with their local subroutines.
 * CharstringWalk finds the subroutines the kept glyphs call; the others become a bare return.
 * Offsets in DICTs are written as fixed five-byte integers, so the layout is measured with zeros
 * and then written with the real places.
 */
#include "cff_charset.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

// DICT operators read here.
constexpr int kOpCharset = 15;
constexpr int kOpCharStrings = 17;
// Two-byte operators, the escape byte 12 followed by n, are held as 0x0C00 | n, the form ReadDict
// builds.
constexpr int kOpRos = 0x0C00 | 30;
constexpr int kOpFdArray = 0x0C00 | 36;
constexpr int kOpFdSelect = 0x0C00 | 37;
constexpr int kOpPrivate = 18;
constexpr int kOpSubrs = 19;
constexpr int kOpEncoding = 16;

// Offsets at or below this name a predefined charset.
constexpr std::uint32_t kLastPredefinedCharset = 2;

// A byte view over the table. U8, U16 and Offset do not check bounds, so every read must be
// preceded by a Has check that covers it.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Size() const { return size_; }
  // Written as length <= size_ - at after checking at <= size_, so that at + length cannot
  // overflow.
  bool Has(std::size_t at, std::size_t length) const { return at <= size_ && length <= size_ - at; }
  std::uint8_t U8(std::size_t at) const { return data_[at]; }
  std::uint32_t U16(std::size_t at) const { return std::uint32_t{data_[at]} << 8 | data_[at + 1]; }
  // A big-endian unsigned number of 1 to 4 bytes.
  std::uint32_t Offset(std::size_t at, std::uint32_t bytes) const {
    std::uint32_t value = 0;
    // Big-endian: the three bytes 01 02 03 give 0x010203.
    for (std::uint32_t i = 0; i < bytes; ++i) value = value << 8 | data_[at + i];
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// One INDEX: its item count and where its data lie. Items are [dataStart + offset[i] - 1, dataStart + offset[i+1] -
// 1), each checked to lie inside the table.
struct Index {
  std::uint32_t count = 0;
  std::size_t offsetsAt = 0;
  // 1 to 4 bytes per offset. It stays 0 for an empty INDEX, which has no offSize byte.
  std::uint32_t offSize = 0;
  std::size_t dataStart = 0;  // the byte before the first item, plus one
  std::size_t end = 0;        // the first byte after the index
};

// Returns nullopt when the count, the offsets or the data run past the table. Only the last offset
// is checked here; Item checks each item's own offsets.
std::optional<Index> ReadIndex(const Reader& r, std::size_t at) {
  Index index;
  if (!r.Has(at, 2)) return std::nullopt;
  index.count = r.U16(at);
  // An INDEX with no items is just its two count bytes.
  if (index.count == 0) {
    index.end = at + 2;
    return index;
  }
  if (!r.Has(at + 2, 1)) return std::nullopt;
  index.offSize = r.U8(at + 2);
  if (index.offSize < 1 || index.offSize > 4) return std::nullopt;
  index.offsetsAt = at + 3;
  // count + 1 offsets, the last one marking the end of the data.
  const std::size_t offsetBytes = std::size_t{index.count + 1} * index.offSize;
  if (!r.Has(index.offsetsAt, offsetBytes)) return std::nullopt;
  index.dataStart = index.offsetsAt + offsetBytes;
  // Offsets are 1-based, so the last one is the data length plus 1. For example, last = 1 means no
  // data.
  const std::uint32_t last = r.Offset(index.offsetsAt + std::size_t{index.count} * index.offSize, index.offSize);
  if (last < 1 || !r.Has(index.dataStart, last - 1)) return std::nullopt;
  index.end = index.dataStart + last - 1;
  return index;
}

// Item `i` of the index as [begin, end).
std::optional<std::pair<std::size_t, std::size_t>> Item(const Reader& r, const Index& index, std::uint32_t i) {
  if (i >= index.count) return std::nullopt;
  const std::uint32_t first = r.Offset(index.offsetsAt + std::size_t{i} * index.offSize, index.offSize);
  const std::uint32_t next = r.Offset(index.offsetsAt + std::size_t{i + 1} * index.offSize, index.offSize);
  // Offsets below 1 and items with a negative length are refused.
  if (first < 1 || next < first) return std::nullopt;
  const std::size_t begin = index.dataStart + first - 1;
  const std::size_t end = index.dataStart + next - 1;
  // Bounded by the end that ReadIndex checked, so an item that passes lies inside the table.
  if (end > index.end) return std::nullopt;
  return std::pair{begin, end};
}

// One operator of a DICT with its operands: their bytes as they stand, and their values when all are integers.
struct DictEntry {
  int op = 0;
  std::size_t operandsBegin = 0, operandsEnd = 0, end = 0;  // end: after the operator
  std::vector<std::int64_t> integers;
  bool allIntegers = true;
};

// Splits a DICT into entries, each holding the operands before one operator. Bytes 0 to 21 are
// operators, and 12 escapes to a second byte. Operands are encoded as follows: 28 is a signed
// 16-bit value; 29 is a 32-bit value; 30 is a real number of nibbles ending in a 0xF nibble; 32 to
// 246 stand for b0 - 139; 247 to 254 take one more byte. Any other byte makes the DICT malformed.
std::optional<std::vector<DictEntry>> ReadDict(const Reader& r, std::size_t at, std::size_t end) {
  std::vector<DictEntry> entries;
  DictEntry entry;
  entry.operandsBegin = at;
  while (at < end) {
    const std::uint8_t b0 = r.U8(at);
    if (b0 <= 21) {
      entry.operandsEnd = at;
      entry.op = b0;
      ++at;
      if (b0 == 12) {
        if (at >= end) return std::nullopt;
        entry.op = 0x0C00 | r.U8(at++);
      }
      entry.end = at;
      entries.push_back(std::move(entry));
      // A fresh entry starts right after the operator, so operands never carry over from one
      // operator to the next.
      entry = DictEntry{};
      entry.operandsBegin = at;
      continue;
    }
    if (b0 == 28) {
      if (at + 3 > end) return std::nullopt;
      entry.integers.push_back(static_cast<std::int16_t>(r.U16(at + 1)));
      at += 3;
    } else if (b0 == 29) {
      if (at + 5 > end) return std::nullopt;
      entry.integers.push_back(static_cast<std::int32_t>(r.Offset(at + 1, 4)));
      at += 5;
    } else if (b0 == 30) {
      ++at;
      bool ended = false;
      while (at < end && !ended) {
        const std::uint8_t b = r.U8(at++);
        ended = (b >> 4) == 0xF || (b & 0xF) == 0xF;
      }
      if (!ended) return std::nullopt;
      // A real operand is skipped, not stored, so the entry can no longer be treated as integers
      // only.
      entry.allIntegers = false;
    } else if (b0 >= 32 && b0 <= 246) {
      entry.integers.push_back(std::int64_t{b0} - 139);
      ++at;
    } else if (b0 >= 247 && b0 <= 254) {
      if (at + 2 > end) return std::nullopt;
      // For example, 250 255 gives 3 * 256 + 255 + 108 = 1131, and 254 255 gives -1131.
      const std::int64_t magnitude = (std::int64_t{b0} - (b0 <= 250 ? 247 : 251)) * 256 + r.U8(at + 1) + 108;
      entry.integers.push_back(b0 <= 250 ? magnitude : -magnitude);
      at += 2;
    } else {
      return std::nullopt;
    }
  }
  // Operands with no operator after them end the DICT badly.
  if (entry.operandsBegin != end) return std::nullopt;
  return entries;
}

// Returns the first entry with that operator, or null.
const DictEntry* FindOp(const std::vector<DictEntry>& dict, int op) {
  for (const DictEntry& entry : dict)
    if (entry.op == op) return &entry;
  return nullptr;
}

struct TopDict {
  bool ros = false;
  std::optional<std::int64_t> charset;
  std::optional<std::int64_t> charStrings;
};

// The operators read here; false on a malformed DICT.
bool ParseTopDict(const Reader& r, std::size_t at, std::size_t end, TopDict& dict) {
  const auto entries = ReadDict(r, at, end);
  if (!entries) return false;
  // The last integer operand is taken, which for the offset operators read here is the offset
  // itself.
  const auto lastInteger = [&](int op) -> std::optional<std::int64_t> {
    const DictEntry* entry = FindOp(*entries, op);
    if (!entry || entry->integers.empty()) return std::nullopt;
    return entry->integers.back();
  };
  dict.ros = FindOp(*entries, kOpRos) != nullptr;
  dict.charset = lastInteger(kOpCharset);
  dict.charStrings = lastInteger(kOpCharStrings);
  return true;
}

// The CIDs of glyphs 1 .. count - 1 from a custom charset at `at`.
bool ReadCharset(const Reader& r, std::size_t at, std::uint32_t count, std::vector<std::uint16_t>& cids) {
  // Glyph 0 keeps CID 0 and has no charset entry, so the charset only covers glyphs 1 onward.
  cids.assign(count, 0);
  if (count <= 1) return true;
  if (!r.Has(at, 1)) return false;
  const std::uint8_t format = r.U8(at++);
  std::uint32_t glyph = 1;
  if (format == 0) {
    // Format 0 holds one two-byte CID for each glyph after glyph 0.
    if (!r.Has(at, std::size_t{count - 1} * 2)) return false;
    for (; glyph < count; ++glyph, at += 2) cids[glyph] = static_cast<std::uint16_t>(r.U16(at));
    return true;
  }
  if (format != 1 && format != 2) return false;
  // Formats 1 and 2 are ranges: a first CID, then a count of further CIDs taking 1 or 2 bytes. For
  // example, first = 100 and left = 2 give three glyphs CIDs 100, 101 and 102.
  const std::size_t leftBytes = format == 1 ? 1 : 2;
  while (glyph < count) {
    if (!r.Has(at, 2 + leftBytes)) return false;
    const std::uint32_t first = r.U16(at);
    const std::uint32_t left = format == 1 ? r.U8(at + 2) : r.U16(at + 2);
    at += 2 + leftBytes;
    // Every CID in the range must fit in 16 bits.
    if (first + left > 0xFFFF) return false;
    // A range that runs past the last glyph is cut off at it.
    for (std::uint32_t i = 0; i <= left && glyph < count; ++i) cids[glyph++] = static_cast<std::uint16_t>(first + i);
  }
  return true;
}

// The offset operand of an operator that has exactly `count` integer operands, the offset last, inside the table.
std::optional<std::size_t> OffsetOperand(const DictEntry* entry, std::size_t count, std::size_t size) {
  // Refuses a missing operator, a real operand or any other operand count.
  if (!entry || !entry->allIntegers || entry->integers.size() != count) return std::nullopt;
  const std::int64_t offset = entry->integers.back();
  // Zero and offsets at or past the table's end are refused.
  if (offset <= 0 || static_cast<std::uint64_t>(offset) >= size) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

using Bytes = std::vector<std::uint8_t>;

// Always five bytes (29, then four big-endian bytes), whatever the value. This fixed size is what
// lets a DICT be measured with zero offsets. A negative value is written in two's complement.
void PutInt32(Bytes& out, std::int64_t value) {
  out.push_back(29);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
}

void PutOperator(Bytes& out, int op) {
  // Escaped operators get their leading 12 back.
  if (op >= 0x0C00) out.push_back(12);
  out.push_back(static_cast<std::uint8_t>(op & 0xFF));
}

// A DICT as read, with the operands of the operators `replaced` names written again as fixed-size integers, so
// its size does not depend on the values.
Bytes WriteDict(const Reader& r, const std::vector<DictEntry>& dict,
                const std::map<int, std::vector<std::int64_t>>& replaced) {
  // Keeps each operator's order and copies its operand bytes as they were, except for the
  // operators in `replaced`, whose operands are written anew.
  Bytes out;
  for (const DictEntry& entry : dict) {
    if (const auto found = replaced.find(entry.op); found != replaced.end()) {
      for (const std::int64_t value : found->second) PutInt32(out, value);
    } else {
      for (std::size_t at = entry.operandsBegin; at < entry.operandsEnd; ++at) out.push_back(r.U8(at));
    }
    PutOperator(out, entry.op);
  }
  return out;
}

// An INDEX of the given items, with the smallest offset size that holds them.
Bytes WriteIndex(const std::vector<std::pair<const std::uint8_t*, std::size_t>>& items) {
  // The count is written as two big-endian bytes. An empty INDEX stops here, with no offSize byte.
  Bytes out = {static_cast<std::uint8_t>(items.size() >> 8), static_cast<std::uint8_t>(items.size())};
  if (items.empty()) return out;
  // Offsets are 1-based, so the last offset is 1 plus the data length. For example, items of 200
  // and 100 bytes end at 301, which needs an offSize of 2.
  std::uint64_t total = 1;
  for (const auto& item : items) total += item.second;
  const std::uint8_t offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.push_back(offSize);
  std::uint64_t offset = 1;
  const auto put = [&](std::uint64_t value) {
    for (int i = offSize - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(offset);
  for (const auto& item : items) put(offset += item.second);
  for (const auto& item : items) out.insert(out.end(), item.first, item.first + item.second);
  return out;
}

// The bias Type 2 charstrings add to a subroutine number.
std::int64_t SubrBias(std::uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// The subroutines of a program and which of them the glyphs kept call.
struct Subrs {
  const Index* index = nullptr;  // none: the font DICT has no local subroutines
  // One flag per subroutine, sized to the index's count.
  std::vector<bool> used;
};

// Follows a charstring through the subroutines it calls, marking each. The operand stack and the stem count run on
// through the calls, as they do when the glyph is drawn. False when the charstring is one this walk cannot follow
// (arithmetic, a call out of range, nesting past the limit): the subroutines are then all kept.
class CharstringWalk {
 public:
  CharstringWalk(const Reader& r, Subrs& global, Subrs& local) : r_(r), global_(global), local_(local) {}

  // True when the walk got through; `ended` once endchar is met.
  bool Walk(std::size_t at, std::size_t end, int depth) {
    // At most ten nested calls are followed; deeper nesting fails the walk.
    if (depth > 10) return false;
    while (at < end && !ended_) {
      const std::uint8_t b0 = r_.U8(at++);
      if (b0 >= 32 && b0 <= 246) {
        stack_.push_back(std::int64_t{b0} - 139);
      } else if (b0 >= 247 && b0 <= 254) {
        if (at >= end) return false;
        const std::int64_t magnitude = (std::int64_t{b0} - (b0 <= 250 ? 247 : 251)) * 256 + r_.U8(at++) + 108;
        stack_.push_back(b0 <= 250 ? magnitude : -magnitude);
      } else if (b0 == 28) {
        if (at + 2 > end) return false;
        stack_.push_back(static_cast<std::int16_t>(r_.U16(at)));
        at += 2;
      } else if (b0 == 255) {
        if (at + 4 > end) return false;
        stack_.push_back(static_cast<std::int32_t>(r_.Offset(at, 4)) / 65536);  // 16.16: only the integer part
        at += 4;
      } else if (b0 == 1 || b0 == 3 || b0 == 18 || b0 == 23) {  // stems
        // Each stem takes two operands. An odd one left over, such as a leading width, is dropped
        // by the integer division.
        stems_ += stack_.size() / 2;
        stack_.clear();
      } else if (b0 == 19 || b0 == 20) {  // hintmask, cntrmask: their mask bytes follow
        // Stem operands left before a mask count as stems too, and so change the number of mask
        // bytes.
        stems_ += stack_.size() / 2;
        stack_.clear();
        // One bit per stem, rounded up to whole bytes: 9 stems take 2 bytes.
        at += (stems_ + 7) / 8;
      } else if (b0 == 10 || b0 == 29) {  // callsubr, callgsubr
        Subrs& subrs = b0 == 10 ? local_ : global_;
        if (stack_.empty() || !subrs.index) return false;
        // The operand is biased by the subroutine count. With fewer than 1240 subroutines the bias
        // is 107, so an operand of -107 calls subroutine 0.
        const std::int64_t number = stack_.back() + SubrBias(subrs.index->count);
        stack_.pop_back();
        if (number < 0 || number >= subrs.index->count) return false;
        const auto item = Item(r_, *subrs.index, static_cast<std::uint32_t>(number));
        if (!item) return false;
        // Marked before recursing, so the subroutine is kept even if its own walk then fails.
        subrs.used[static_cast<std::size_t>(number)] = true;
        if (!Walk(item->first, item->second, depth + 1)) return false;
      } else if (b0 == 11) {  // return
        // Ends only this call level; the caller carries on after its call operator.
        return true;
      } else if (b0 == 14) {  // endchar
        // ended_ also stops every outer level, because each loop tests it.
        ended_ = true;
      } else if (b0 == 12) {
        if (at >= end) return false;
        const std::uint8_t op = r_.U8(at++);
        // Only the flex operators 34 to 37 are passed over, clearing the stack; any other escaped
        // operator fails the walk.
        if (op < 34 || op > 37) return false;  // arithmetic and storage: not followed
        stack_.clear();
      } else {
        // Other operators consume the operand stack.
        stack_.clear();
      }
    }
    return true;
  }

 private:
  const Reader& r_;
  Subrs& global_;
  Subrs& local_;
  std::vector<std::int64_t> stack_;
  std::size_t stems_ = 0;
  bool ended_ = false;
};

// The subroutines again, those no kept glyph calls reduced to a bare "return", so no number moves.
Bytes PrunedSubrs(const Reader& r, const std::uint8_t* data, const Subrs& subrs) {
  // Static so its address stays valid until WriteIndex copies the items.
  static constexpr std::uint8_t kReturn = 11;
  std::vector<std::pair<const std::uint8_t*, std::size_t>> items;
  for (std::uint32_t i = 0; i < subrs.index->count; ++i) {
    const auto item = Item(r, *subrs.index, i);
    // An unused subroutine, or one whose item cannot be read, becomes a bare return. The count
    // stays the same, so the bias and every subroutine number in the kept charstrings still
    // resolve.
    if (subrs.used[i] && item)
      items.emplace_back(data + item->first, item->second - item->first);
    else
      items.emplace_back(&kReturn, 1);
  }
  return WriteIndex(items);
}


}  // namespace

// Builds a CID-keyed CFF holding glyph 0 and the requested glyphs, renumbered in ascending order,
// or nullopt when the table is not one it can cut. Glyph numbers outside the font are dropped. The
// header, Name INDEX and String INDEX are copied as they were. The charset and FDSelect are
// written in format 0, and the Top DICT and FDArray get new offsets. Each Private DICT is written
// with its local subroutines right behind it, pruned when every kept glyph could be walked and
// copied whole otherwise. The result is refused when its size differs from the planned layout.
std::optional<std::vector<std::uint8_t>> CutCidKeyedCff(const std::uint8_t* data, std::size_t size,
                                                        const std::vector<std::uint32_t>& glyphs) {
  // Only a table that ReadCffGlyphCids accepts is cut, so the Name and Top DICT INDEXes and the
  // first Top DICT item read below are known to be valid.
  const auto read = ReadCffGlyphCids(data, size);
  if (!read || !read->cidKeyed) return std::nullopt;
  const Reader r(data, size);
  const std::size_t headerSize = r.U8(2);
  const auto names = ReadIndex(r, headerSize);
  const auto topDicts = ReadIndex(r, names->end);
  const auto top = Item(r, *topDicts, 0);
  const auto strings = ReadIndex(r, topDicts->end);
  if (!strings) return std::nullopt;
  const auto globalSubrs = ReadIndex(r, strings->end);
  if (!globalSubrs) return std::nullopt;
  const auto topDict = ReadDict(r, top->first, top->second);
  // A Top DICT with its own Private DICT or an Encoding is refused.
  if (!topDict || FindOp(*topDict, kOpPrivate) || FindOp(*topDict, kOpEncoding)) return std::nullopt;
  const auto charStringsAt = OffsetOperand(FindOp(*topDict, kOpCharStrings), 1, size);
  const auto fdArrayAt = OffsetOperand(FindOp(*topDict, kOpFdArray), 1, size);
  const auto fdSelectAt = OffsetOperand(FindOp(*topDict, kOpFdSelect), 1, size);
  // The charset offset must be present and valid, even though its value is replaced.
  if (!charStringsAt || !fdArrayAt || !fdSelectAt || !OffsetOperand(FindOp(*topDict, kOpCharset), 1, size))
    return std::nullopt;
  const auto charStrings = ReadIndex(r, *charStringsAt);
  const auto fdArray = ReadIndex(r, *fdArrayAt);
  if (!charStrings || !fdArray || fdArray->count == 0) return std::nullopt;
  const std::uint32_t glyphCount = charStrings->count;

  // The font DICT of each glyph.
  std::vector<std::uint8_t> fdOf(glyphCount, 0);
  // A table too short to hold the format byte counts as an unknown format.
  const std::uint8_t format = r.Has(*fdSelectAt, 1) ? r.U8(*fdSelectAt) : 0xFF;
  if (format == 0) {
    // Format 0 holds one font DICT number per glyph.
    if (!r.Has(*fdSelectAt + 1, glyphCount)) return std::nullopt;
    for (std::uint32_t glyph = 0; glyph < glyphCount; ++glyph) fdOf[glyph] = r.U8(*fdSelectAt + 1 + glyph);
  } else if (format == 3) {
    if (!r.Has(*fdSelectAt + 1, 2)) return std::nullopt;
    const std::uint32_t ranges = r.U16(*fdSelectAt + 1);
    const std::size_t at = *fdSelectAt + 3;
    // Format 3 holds ranges of three bytes (a first glyph and a font DICT) plus a final two-byte
    // glyph that closes the last range. For example, two ranges need 2 * 3 + 2 = 8 bytes.
    if (ranges == 0 || !r.Has(at, std::size_t{ranges} * 3 + 2)) return std::nullopt;
    for (std::uint32_t i = 0; i < ranges; ++i) {
      const std::uint32_t first = r.U16(at + 3 * i);
      const std::uint32_t next = r.U16(at + 3 * (i + 1));
      // Ranges must not run backwards or past the glyph count. Glyphs that no range covers keep
      // font DICT 0.
      if (next < first || next > glyphCount) return std::nullopt;
      for (std::uint32_t glyph = first; glyph < next; ++glyph) fdOf[glyph] = r.U8(at + 3 * i + 2);
    }
  } else {
    return std::nullopt;
  }

  // Each font DICT with its Private DICT and local subroutines.
  struct FontDict {
    std::vector<DictEntry> dict;
    std::int64_t privateSize = 0;
    std::size_t privateAt = 0;
    std::vector<DictEntry> privateDict;
    std::optional<Index> localIndex;
    std::size_t localAt = 0;
    Subrs local;
    Bytes block;  // the Private DICT as written, its local subroutines right behind it
  };
  std::vector<FontDict> fonts(fdArray->count);
  for (std::uint32_t i = 0; i < fdArray->count; ++i) {
    const auto item = Item(r, *fdArray, i);
    if (!item) return std::nullopt;
    auto dict = ReadDict(r, item->first, item->second);
    if (!dict) return std::nullopt;
    fonts[i].dict = std::move(*dict);
    const DictEntry* privateEntry = FindOp(fonts[i].dict, kOpPrivate);
    // Private takes two operands, the size first and the offset last.
    const auto privateAt = OffsetOperand(privateEntry, 2, size);
    if (!privateAt || privateEntry->integers[0] < 0 ||
        !r.Has(*privateAt, static_cast<std::size_t>(privateEntry->integers[0])))
      return std::nullopt;
    fonts[i].privateSize = privateEntry->integers[0];
    fonts[i].privateAt = *privateAt;
    auto privateDict = ReadDict(r, *privateAt, *privateAt + static_cast<std::size_t>(fonts[i].privateSize));
    if (!privateDict) return std::nullopt;
    fonts[i].privateDict = std::move(*privateDict);
    if (const DictEntry* subrs = FindOp(fonts[i].privateDict, kOpSubrs)) {
      // The Subrs offset counts from the start of its Private DICT and must be positive.
      if (!subrs->allIntegers || subrs->integers.size() != 1 || subrs->integers[0] <= 0) return std::nullopt;
      fonts[i].localAt = *privateAt + static_cast<std::size_t>(subrs->integers[0]);
      const auto local = ReadIndex(r, fonts[i].localAt);
      if (!local) return std::nullopt;
      fonts[i].localIndex = local;
    }
  }
  for (FontDict& font : fonts) {
    if (!font.localIndex) continue;
    // Points into the font's own optional, so `fonts` must not be resized or moved while these
    // pointers are in use.
    font.local.index = &*font.localIndex;
    font.local.used.assign(font.localIndex->count, false);
  }

  // Glyph 0 is always kept. Out-of-range glyphs are dropped and duplicates removed, so {5, 0, 5,
  // 99999} in a 10-glyph font gives {0, 5}.
  std::vector<std::uint32_t> kept = {0};
  for (const std::uint32_t glyph : glyphs)
    if (glyph > 0 && glyph < glyphCount) kept.push_back(glyph);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

  // Each starts with its format byte, 0.
  Bytes charset = {0};
  Bytes fdSelect = {0};
  std::vector<std::pair<const std::uint8_t*, std::size_t>> keptCharStrings;
  for (const std::uint32_t glyph : kept) {
    // Glyph 0 has no charset entry.
    if (glyph > 0) {
      charset.push_back(static_cast<std::uint8_t>(read->cids[glyph] >> 8));
      charset.push_back(static_cast<std::uint8_t>(read->cids[glyph]));
    }
    // Refuses a glyph whose FDSelect entry names no font DICT.
    if (fdOf[glyph] >= fonts.size()) return std::nullopt;
    fdSelect.push_back(fdOf[glyph]);
    const auto item = Item(r, *charStrings, glyph);
    if (!item) return std::nullopt;
    keptCharStrings.emplace_back(data + item->first, item->second - item->first);
  }
  const Bytes charStringsIndex = WriteIndex(keptCharStrings);

  // The subroutines the kept glyphs call; the others shrink to a "return". A glyph the walk cannot follow keeps
  // every subroutine.
  Subrs global{&*globalSubrs, std::vector<bool>(globalSubrs->count, false)};
  bool followed = true;
  // Stops at the first glyph that cannot be followed; from then on every subroutine is kept.
  for (std::size_t i = 0; i < kept.size() && followed; ++i) {
    const auto item = Item(r, *charStrings, kept[i]);
    // A new walk for each glyph, so its stack and stem count start empty. It uses the local
    // subroutines of the glyph's own font DICT.
    CharstringWalk walk(r, global, fonts[fdOf[kept[i]]].local);
    followed = item && walk.Walk(item->first, item->second, 0);
  }
  const Bytes globalSubrsIndex =
      followed ? PrunedSubrs(r, data, global) : Bytes(data + strings->end, data + globalSubrs->end);
  for (FontDict& font : fonts) {
    if (!font.localIndex) {
      // A font DICT without local subroutines keeps its Private DICT byte for byte.
      font.block.assign(data + font.privateAt, data + font.privateAt + static_cast<std::size_t>(font.privateSize));
      continue;
    }
    // The Private DICT again, its subroutines (pruned) right behind it wherever they lay before.
    const auto dictSize = static_cast<std::int64_t>(WriteDict(r, font.privateDict, {{kOpSubrs, {0}}}).size());
    font.block = WriteDict(r, font.privateDict, {{kOpSubrs, {dictSize}}});
    font.privateSize = dictSize;
    const Bytes subrs = followed ? PrunedSubrs(r, data, font.local)
                                 : Bytes(data + font.localAt, data + font.localIndex->end);
    font.block.insert(font.block.end(), subrs.begin(), subrs.end());
  }

  // Fixed-size offsets: the DICTs are measured with zeros, then written with the places found.
  const auto topWith = [&](std::int64_t charsetAt, std::int64_t fdSelectPlace, std::int64_t charStringsPlace,
                           std::int64_t fdArrayPlace) {
    const Bytes dict = WriteDict(r, *topDict, {{kOpCharset, {charsetAt}}, {kOpFdSelect, {fdSelectPlace}},
                                               {kOpCharStrings, {charStringsPlace}}, {kOpFdArray, {fdArrayPlace}}});
    // The Top DICT INDEX holds this single DICT. Its offSize cannot change between the two writes,
    // because the DICT's size does not depend on the offsets.
    return WriteIndex({{dict.data(), dict.size()}});
  };
  const auto fdArrayWith = [&](const std::vector<std::int64_t>& privatePlaces) {
    std::vector<Bytes> dicts;
    for (std::size_t i = 0; i < fonts.size(); ++i)
      dicts.push_back(WriteDict(r, fonts[i].dict, {{kOpPrivate, {fonts[i].privateSize, privatePlaces[i]}}}));
    std::vector<std::pair<const std::uint8_t*, std::size_t>> items;
    for (const Bytes& dict : dicts) items.emplace_back(dict.data(), dict.size());
    return WriteIndex(items);
  };
  // Everything before the charset: the header and Name INDEX, the Top DICT INDEX measured with
  // zeros, the String INDEX and the Global Subr INDEX.
  const std::size_t front = headerSize + (names->end - headerSize) + topWith(0, 0, 0, 0).size() +
                            (strings->end - topDicts->end) + globalSubrsIndex.size();
  const std::size_t charsetPlace = front;
  const std::size_t fdSelectPlace = charsetPlace + charset.size();
  const std::size_t charStringsPlace = fdSelectPlace + fdSelect.size();
  const std::size_t fdArrayPlace = charStringsPlace + charStringsIndex.size();
  std::vector<std::int64_t> privatePlaces(fonts.size(), 0);
  // The FDArray is measured with zero places and the Private blocks follow it in order. `place`
  // ends as the planned size of the whole table.
  std::size_t place = fdArrayPlace + fdArrayWith(privatePlaces).size();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    privatePlaces[i] = static_cast<std::int64_t>(place);
    place += fonts[i].block.size();
  }

  Bytes out(data, data + names->end);  // the header and the Name INDEX
  const auto append = [&](const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); };
  append(topWith(static_cast<std::int64_t>(charsetPlace), static_cast<std::int64_t>(fdSelectPlace),
                 static_cast<std::int64_t>(charStringsPlace), static_cast<std::int64_t>(fdArrayPlace)));
  out.insert(out.end(), data + topDicts->end, data + strings->end);  // the String INDEX
  append(globalSubrsIndex);
  append(charset);
  append(fdSelect);
  append(charStringsIndex);
  append(fdArrayWith(privatePlaces));
  for (const FontDict& font : fonts) append(font.block);
  // The written size must match the planned layout; any difference means an offset would point to
  // the wrong place.
  if (out.size() != place) return std::nullopt;
  return out;
}

// Checks the CFF header and first Top DICT, counts the glyphs, and reports whether the font is
// CID-keyed. For a CID-keyed font it also reads each glyph's CID from a custom charset. Any
// malformed part gives nullopt.
std::optional<CffGlyphCids> ReadCffGlyphCids(const std::uint8_t* data, std::size_t size) {
  if (!data) return std::nullopt;
  const Reader r(data, size);
  // Major version 1 and at least the four header bytes. Byte 2 gives the header's size, where the
  // Name INDEX starts.
  if (!r.Has(0, 4) || r.U8(0) != 1) return std::nullopt;
  const std::size_t headerSize = r.U8(2);
  if (headerSize < 4) return std::nullopt;
  const auto names = ReadIndex(r, headerSize);
  if (!names || names->count < 1) return std::nullopt;
  const auto topDicts = ReadIndex(r, names->end);
  if (!topDicts || topDicts->count < 1) return std::nullopt;
  const auto top = Item(r, *topDicts, 0);
  TopDict dict;
  if (!top || !ParseTopDict(r, top->first, top->second, dict)) return std::nullopt;
  if (!dict.charStrings || *dict.charStrings <= 0 || static_cast<std::uint64_t>(*dict.charStrings) >= size)
    return std::nullopt;
  const auto charStrings = ReadIndex(r, static_cast<std::size_t>(*dict.charStrings));
  if (!charStrings || charStrings->count < 1) return std::nullopt;

  CffGlyphCids result;
  result.glyphCount = charStrings->count;
  result.cidKeyed = dict.ros;
  // A font without ROS is returned with no CIDs.
  if (!dict.ros) return result;

  // Offsets 0 to 2 name predefined charsets, which a CID-keyed font here may not use.
  if (!dict.charset || *dict.charset <= kLastPredefinedCharset || static_cast<std::uint64_t>(*dict.charset) >= size)
    return std::nullopt;
  if (!ReadCharset(r, static_cast<std::size_t>(*dict.charset), result.glyphCount, result.cids)) return std::nullopt;
  // Readers find a glyph by its CID, so no two glyphs may share one.
  std::vector<bool> seen(0x10000, false);
  // CID 0 belongs to glyph 0, so no other glyph may map to it.
  seen[0] = true;
  for (std::uint32_t glyph = 1; glyph < result.glyphCount; ++glyph) {
    if (seen[result.cids[glyph]]) return std::nullopt;
    seen[result.cids[glyph]] = true;
  }
  return result;
}
