/*
 * Turns a JSON block description into handover::Content. ReadBlockFile checks and opens the file
 * and parses it. ParseBlock validates the object's members and fills the output path, page count,
 * bookmarks, outline and links. The helpers raise BlockFileError with a place such as "link 2:
 * top" for any wrong type or missing member, and ReadBlockFile adds the file's path in front of
 * every such message.
 */
#include "block_file.h"

#include <cerrno>
#include <cstring>

#include "json_problem.h"

#include <fstream>
#include <vector>

#include "win/base.h"
#include "win/paths.h"

namespace kqhandover {

namespace {

using nlohmann::json;

// Any value that is not a string, including null or a number, is refused; the UTF-8 text becomes
// UTF-16.
std::u16string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw BlockFileError(where + " must be a text");
  return kq::WideFromUtf8(value.get<std::string>());
}

// Only integers pass, so 2.5 or "3" is refused, and then only within 32-bit range: 3000000000 is
// read as an int64 and refused as out of range.
std::int32_t Number(const json& value, const std::string& where) {
  if (!value.is_number_integer()) throw BlockFileError(where + " must be a whole number");
  const auto n = value.get<std::int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) throw BlockFileError(where + " is out of range");
  return static_cast<std::int32_t>(n);
}

// The object check comes first, so a list entry that is not an object reports the missing member
// rather than a library error.
const json& Member(const json& object, const char* name, const std::string& where) {
  if (!object.is_object() || !object.contains(name)) throw BlockFileError(where + " needs \"" + name + "\"");
  return object.at(name);
}

// A missing list counts as empty, through a static array whose reference outlives the call; a
// member that is present but not an array is refused.
const json& List(const json& description, const char* name) {
  static const json empty = json::array();
  if (!description.contains(name)) return empty;
  const json& list = description.at(name);
  if (!list.is_array()) throw BlockFileError(std::string("\"") + name + "\" must be a list");
  return list;
}

// A Windows path as the add-in hands it over: a person's POSIX path (relative to the current folder) is taken as a
// Z: path.
}  // namespace

// A drive letter ("C:...") or a leading backslash marks a Windows path, which is kept as is.
// Anything else is made absolute against the current folder and normalized before conversion, so
// "out/../a.pdf" becomes the Windows form of CWD/a.pdf.
std::u16string OutputPath(const std::string& path) {
  const bool windows = (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
  if (windows) return kq::WideFromUtf8(path);
  return kq::WindowsPathFromPosix(std::filesystem::absolute(path).lexically_normal().string());
}

namespace {

// The tree from the items' levels: the root, then each item under the nearest earlier item of a smaller level.
void BuildOutline(const std::vector<std::pair<handover::OutlineRecord, std::int32_t>>& items,
                  std::vector<handover::OutlineRecord>& outline) {
  // With no items the outline stays empty, with no root either.
  if (items.empty()) return;
  // Index 0 is the root, with all of its links at -1. Its level 0 in levels sits below every item,
  // since item levels start at 1.
  outline.push_back({u"", u"", -1, -1, -1, -1, -1});
  std::vector<std::int32_t> levels = {0};
  for (const auto& [item, level] : items) {
    const auto index = static_cast<std::int32_t>(outline.size());
    // The search climbs from the previous item through its parents until it finds a smaller level.
    // Levels 1, 2, 2, 1 give the parents root, item 1, item 1 and root, and levels 1, 3 make the
    // second item a child of the first.
    std::int32_t parent = index - 1;
    while (parent > 0 && levels[static_cast<std::size_t>(parent)] >= level) parent = outline[parent].parent;
    handover::OutlineRecord record = item;
    record.parent = parent;
    handover::OutlineRecord& up = outline[static_cast<std::size_t>(parent)];
    // The record is appended as the parent's last child. Its prev is the parent's old last child,
    // that sibling's next points to it, and the parent's first is set only for its first child.
    record.prev = up.last;
    if (up.last >= 0) outline[static_cast<std::size_t>(up.last)].next = index;
    if (up.first < 0) up.first = index;
    up.last = index;
    // The record is pushed only after `up` is done with, since push_back may reallocate and leave
    // `up` dangling.
    outline.push_back(std::move(record));
    levels.push_back(level);
  }
}

}  // namespace

handover::Content ParseBlock(const json& description) {
  if (!description.is_object()) throw BlockFileError("the block file must hold one object");
  handover::Content content;
  // The output text goes back to UTF-8 so that OutputPath can tell a Windows path from a POSIX
  // one; "pages" defaults to 1 when absent.
  content.outputPath = OutputPath(kq::Utf8FromWide(Text(Member(description, "output", "the block"), "\"output\"")));
  content.pageCount = description.contains("pages") ? Number(description.at("pages"), "\"pages\"") : 1;

  const json& bookmarks = List(description, "bookmarks");
  // Bookmarks are counted from 1 in messages, and "y" defaults to 0.
  for (std::size_t i = 0; i < bookmarks.size(); ++i) {
    const std::string where = "bookmark " + std::to_string(i + 1);
    const json& b = bookmarks[i];
    content.bookmarks.emplace(Text(Member(b, "name", where), where + ": \"name\""),
                              handover::Position{Number(Member(b, "page", where), where + ": \"page\""),
                                                 b.contains("y") ? Number(b.at("y"), where + ": \"y\"") : 0});
  }

  std::vector<std::pair<handover::OutlineRecord, std::int32_t>> items;
  const json& outline = List(description, "outline");
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const std::string where = "outline item " + std::to_string(i + 1);
    const json& o = outline[i];
    handover::OutlineRecord item;
    item.title = Text(Member(o, "title", where), where + ": \"title\"");
    item.destination = Text(Member(o, "dest", where), where + ": \"dest\"");
    const std::int32_t level = o.contains("level") ? Number(o.at("level"), where + ": \"level\"") : 1;
    // "level" defaults to 1; values below 1 are refused because level 0 is the root's.
    if (level < 1) throw BlockFileError(where + ": \"level\" starts at 1");
    items.emplace_back(std::move(item), level);
  }
  BuildOutline(items, content.outline);

  const json& links = List(description, "links");
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string where = "link " + std::to_string(i + 1);
    const json& l = links[i];
    const json& rect = Member(l, "rect", where);
    if (!rect.is_array() || rect.size() != 4) throw BlockFileError(where + ": \"rect\" must be [left, top, right, bottom]");
    handover::LinkRecord link;
    int kinds = 0;
    // Each key present is counted and overwrites kind and target. A link with both "uri" and
    // "file", or with none of the three, is refused by the count check that follows.
    for (const auto& [key, kind] : {std::pair{"uri", handover::kLinkUri}, std::pair{"file", handover::kLinkLaunch},
                                    std::pair{"dest", handover::kLinkDestination}}) {
      if (!l.contains(key)) continue;
      ++kinds;
      link.kind = kind;
      link.target = Text(l.at(key), where + ": \"" + key + "\"");
    }
    if (kinds != 1) throw BlockFileError(where + " needs one of \"uri\", \"file\" and \"dest\"");
    link.left = Number(rect[0], where + ": left");
    link.top = Number(rect[1], where + ": top");
    link.right = Number(rect[2], where + ": right");
    link.bottom = Number(rect[3], where + ": bottom");
    content.links.emplace(Number(Member(l, "page", where), where + ": \"page\""), std::move(link));
  }
  return content;
}

handover::Content ReadBlockFile(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overloads make a failed stat read as false instead of throwing.
  if (std::filesystem::is_directory(file, ec))
    throw BlockFileError(file.string() + ": a folder, not a block file (give the block's .json file)");
  if (!std::filesystem::exists(file, ec)) throw BlockFileError(file.string() + ": no such file");
  std::ifstream in(file, std::ios::binary);
  // errno here is the one left by the failed open.
  if (!in) throw BlockFileError(file.string() + ": cannot be read (" + std::strerror(errno) + ")");
  try {
    return ParseBlock(json::parse(in));
  } catch (const json::parse_error& error) {
    // A message with a place starts with "LINE:" and is joined to the path by a bare colon; one
    // without starts "not JSON" and gets ": ". This gives "job.json:2:5: not JSON: ..." or
    // "job.json: not JSON: ...".
    const std::string problem = kqtools::JsonSyntaxProblem(error.what());
    throw BlockFileError(file.string() + (problem.starts_with("not JSON") ? ": " : ":") + problem);
  } catch (const BlockFileError& error) {
    // Messages from ParseBlock carry no path, so it is added here; the checks above the try
    // already include it.
    throw BlockFileError(file.string() + ": " + error.what());
  }
}

}  // namespace kqhandover
