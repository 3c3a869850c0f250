// Addresses of the document service and the transfer tool's command line.
#include "sarnoth/service.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sarnoth {

namespace {

// One argument by the platform's command-line rules: quoted, with a quote written as \" and the backslashes
// before a quote (or before the closing quote) doubled.
std::string QuoteArgument(std::string_view argument) {
  // Backslashes are counted and not written at once, because how many to write depends on what
  // follows them. For example, a\"b becomes "a\\\"b", which the platform reads back as a\"b.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Before a quote the backslashes are doubled and one more is added. The first 2n of them
      // give back the argument's n backslashes, and the last one makes the quote a literal
      // character.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes that stand before any other character are read literally, so they pass
      // unchanged.
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

// A text in the tool's quoted form for form fields: in quotes, with a backslash before every quote and backslash.
std::string ToolQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // This quoting is applied first, and QuoteArgument wraps the whole form field afterwards. So a
    // path's backslashes reach the tool doubled (C:\a becomes "C:\\a") and lose one level again in
    // the tool's own parsing.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

std::string ServiceHost() {
  const char* setting = std::getenv(kServiceSetting);
  // An unset or empty variable falls back to the built-in host. Any other value is used exactly as
  // given, with no check of its form.
  return setting && *setting ? setting : kServiceHost;
}

std::string ServiceAddress(bool secure, std::string_view pathAndQuery) {
  // The host is looked up again on every call. The path is appended as it is, so it must start
  // with "/".
  return std::string(secure ? "https://" : "http://") + ServiceHost() + std::string(pathAndQuery);
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // Each byte is taken as unsigned, so a byte above 0x7F splits into two hex digits instead of a
    // negative index. For example, 0xE9 gives %E9 and a blank gives %20.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string ToolPathBeside(std::string_view modulePath) {
  // Either separator counts. When there is none, the result is the bare relative curl\curl.exe.
  const auto cut = modulePath.find_last_of("\\/");
  return std::string(modulePath.substr(0, cut == std::string_view::npos ? 0 : cut + 1)) + "curl\\curl.exe";
}

std::optional<std::string> ToolCommandLine(std::string_view toolPath, std::string_view documentPath,
                                           std::string_view displayName, std::string_view uploadAddress) {
  // Both texts are in the tool's quoted form, so a ";" inside a path or name is not read as the
  // start of another field option.
  const std::string form = "file=@" + ToolQuoted(documentPath) + ";filename=" + ToolQuoted(displayName);
  // The \n is written as two characters that the tool's --write-out turns into a line break.
  // %{stderr} sends the line to standard error, so standard output carries only the service's
  // answer.
  const std::string statusLine = "%{stderr}" + std::string(kStatusLine) + "%{http_code}\\n";
  std::string line = QuoteArgument(toolPath) + " --fail --write-out " + QuoteArgument(statusLine) + " -F " +
                     QuoteArgument(form) + " " + QuoteArgument(uploadAddress);
  // The limit applies to the whole line after quoting, which can grow each path.
  if (line.size() > kMaxCommandLine) return std::nullopt;
  return line;
}

std::optional<std::string> ResultAddress(std::string_view resultPage, std::string_view answer,
                                         std::string_view displayName) {
  // The checks look at the raw answer before encoding. A line break anywhere, including a trailing
  // "\r\n", rejects it, while exactly kMaxAnswer bytes is still accepted.
  if (answer.empty() || answer.size() > kMaxAnswer || answer.find_first_of("\r\n") != std::string_view::npos)
    return std::nullopt;
  std::string address = std::string(resultPage) + "?filename=" + PercentEncode(answer) +
                        "&originalfilename=" + PercentEncode(displayName);
  // Percent-encoding can triple a byte's length, so an answer within kMaxAnswer can still give no
  // address.
  if (address.size() > kMaxAddress) return std::nullopt;
  return address;
}

std::optional<int> ToolErrorCode(std::string_view standardError) {
  const auto at = standardError.find("curl:");
  if (at == std::string_view::npos) return std::nullopt;
  // The text is copied because sscanf needs a terminated string. Only the first "curl:" is read,
  // and any progress output before it is skipped.
  const std::string rest(standardError.substr(at));
  int code = 0;
  // "curl:" without "(N)" right after it gives 0. PageAfterUpload treats 0 as no number reported.
  if (std::sscanf(rest.c_str(), "curl: (%d)", &code) != 1) code = 0;
  return code;
}

std::string ErrorAddress(int code) {
  char path[64];
  // Sixty-four bytes hold this path with the digits of any int.
  std::snprintf(path, sizeof path, "/desktopprintererror.asp?errorcode=%d", code);
  return ServiceAddress(false, path);
}

namespace {

// The HTTP status the tool reported last on standard error; nothing when it reported none.
std::optional<int> HttpStatus(std::string_view standardError) {
  std::optional<int> status;
  for (std::size_t at = standardError.find(kStatusLine); at != std::string_view::npos;
       at = standardError.find(kStatusLine, at + 1)) {
    // Only a match at the very start or right after a line break counts. So "x HTTP status 200" in
    // the middle of a line is not a status.
    if (at != 0 && standardError[at - 1] != '\n') continue;
    const std::string_view digits = standardError.substr(at + kStatusLine.size(), 3);
    // Later matches overwrite earlier ones, so the last well-formed status wins. Fewer than three
    // digits at the end of the text, or a non-digit among them, leaves the earlier value in place.
    if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      status = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  }
  return status;
}

}  // namespace

std::string PageAfterUpload(std::string_view resultPage, std::string_view displayName, const ToolRun& run) {
  const std::optional<int> told = ToolErrorCode(run.errors);
  // The tool's own number wins, even when the exit code is 0.
  if (told && *told != 0) return ErrorAddress(*told);
  if (run.exitCode != 0) return ErrorAddress(static_cast<int>(run.exitCode));
  const std::optional<int> status = HttpStatus(run.errors);
  // A missing status and the tool's 000 both fall outside 200..299.
  if (!status || *status < 200 || *status > 299) return ErrorAddress(kAnswerNotSuccess);
  // This check comes before ResultAddress, so an over-long answer reports kAnswerTooLarge and not
  // kAnswerNotAName.
  if (run.answer.size() > kMaxAnswer) return ErrorAddress(kAnswerTooLarge);
  if (auto address = ResultAddress(resultPage, run.answer, displayName)) return *address;
  return ErrorAddress(kAnswerNotAName);
}

}  // namespace sarnoth
