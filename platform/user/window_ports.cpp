/*
 * Links the window systems of one user's processes over abstract Unix sequenced-packet sockets,
 * one request per connection. Open binds a port named by pid and serial, lists it as an empty file
 * in the private desktop folder and starts a thread whose Serve loop accepts connections and has
 * Reply answer each against the core under its lock. Close wakes that thread through an eventfd,
 * joins it and removes the listing. On the caller's side, Find walks the listings, and Ask sends
 * one Request (a fixed header and up to two UTF-16 texts) and reads back one AnswerHeader and its
 * text. Windows found elsewhere get local handles from StandIn, and Remote, Send, Post, DlgItem
 * and Exists route those handles through the port they came from, with both maps guarded by
 * mutex_.
 */
#include "window_ports.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core.h"
#include "win/machine.h"
#include "win/private_objects.h"
#include "win/processthreadsapi.h"

namespace kq::user {

namespace {

// Wire codes of a request; zero is no operation, and Reply drops any code outside these five
// without answering.
enum Op : std::uint32_t { kFind = 1, kDlgItem, kIsWindow, kSend, kPost };

// Marks an absent text in a unit count, unlike an empty text, which has 0 units: a null class or
// caption means "any", while an empty one must match.
constexpr std::uint32_t kNoText = 0xFFFFFFFF;
// Texts travel up to this many code units.
constexpr std::size_t kMaxTextUnits = 32767;
// Room for one packet of either direction: 64 bytes cover either header, and each of two texts may
// take 2 bytes for each of 32768 units, 131136 bytes in all.
constexpr std::size_t kMaxPacket = 64 + 4 * (kMaxTextUnits + 1);

// Copied byte for byte with memcpy, so both ends rely on the same layout; the first text's bytes
// follow it directly, then the second's, with no terminators.
struct Request {
  std::uint32_t op;
  std::uint32_t message;
  std::uint64_t window;
  std::uint64_t wParam;
  std::int64_t lParam;
  std::uint32_t firstUnits;   // kNoText for none
  std::uint32_t secondUnits;  // kNoText for none
};

// Followed by textUnits UTF-16 units; only an answer to WM_GETTEXT carries any.
struct AnswerHeader {
  std::int64_t result;
  std::uint32_t error;
  std::uint32_t textUnits;
};

// Shared by every WindowPorts of the process, so each bind attempt in it tries a name not tried
// before.
std::atomic<unsigned> gSerial{0};

// Attempts at a port name before the port is given up: another user may hold names of this user's.
constexpr int kPortNameAttempts = 16;

// Ports are named by the user as well: an abstract socket has no owner or mode, so whoever is at the other end of a
// connection is asked who they are, and only this user's processes are answered or believed.
sockaddr_un Address(const std::string& nameSpace, const std::string& port, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract: no file, no length limit of paths.
  const std::string name = "kq.desktop." + std::to_string(geteuid()) + "." + nameSpace + "." + port;
  // The first byte of sun_path stays zero to make the name abstract, so the name is cut to the
  // bytes left after it.
  const std::size_t n = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), n);
  // The length counts only the leading zero and the copied bytes, so no trailing zeros of sun_path
  // become part of the name.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return address;
}

void AppendText(std::vector<char>& packet, LPCWSTR text, std::uint32_t units) {
  // An absent text adds no bytes; the receiver learns that from the kNoText count alone.
  if (units == kNoText) return;
  const auto* bytes = reinterpret_cast<const char*>(text);
  packet.insert(packet.end(), bytes, bytes + units * sizeof(WCHAR));
}

std::uint32_t UnitsOf(LPCWSTR text) {
  if (!text) return kNoText;
  const std::size_t n = WStringView(text).size();
  // Longer texts are cut to kMaxTextUnits, the limit Reply checks, so a long caption is sent
  // truncated rather than refused.
  return static_cast<std::uint32_t>(n > kMaxTextUnits ? kMaxTextUnits : n);
}

// Whether the process at the other end of a connected socket is this user's.
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The credentials are those the peer had when the connection was made; a short answer counts as
  // another user.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == geteuid();
}

bool ProcessAlive(const std::string& port) {
  // A port name is the pid, a dot and a serial, and strtol stops at the dot: "1234.5" gives 1234,
  // and a name without leading digits gives 0, which counts as gone.
  const pid_t pid = static_cast<pid_t>(std::strtol(port.c_str(), nullptr, 10));
  // Signal 0 only tests for the process; EPERM means it exists under another user, so only ESRCH
  // counts as gone.
  return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

}  // namespace

// A reply decoded by Ask: the call's result, the last error it left and any text.
struct WindowPorts::Answer {
  LRESULT result = 0;
  DWORD error = 0;
  WString text;
};

// The core is held weakly, so an open port never keeps it alive; Reply and StandIn give up once it
// is gone.
WindowPorts::WindowPorts(Machine& machine, const std::shared_ptr<Core>& core)
    : core_(core), folder_(machine.Root() / "desktop"), nameSpace_(machine.NameSpace()) {}

WindowPorts::~WindowPorts() { Close(); }

// A non-empty name_ means Open ran before, so a failed Open is never retried.
void WindowPorts::Open() {
  if (listener_ >= 0 || !name_.empty()) return;
  name_ = "-";  // no second try, whatever comes of this one
  const int folder = OpenPrivateFolder(folder_);
  if (folder < 0) return;  // a listing others could write is not used
  listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC);
  bool bound = false;
  // Each name that another socket already holds costs one attempt; up to kPortNameAttempts names,
  // for example "1234.1", "1234.2", are tried.
  for (int attempt = 0; attempt < kPortNameAttempts && listener_ >= 0 && !bound; ++attempt) {
    name_ = std::to_string(getpid()) + "." + std::to_string(++gSerial);
    socklen_t length = 0;
    const sockaddr_un address = Address(nameSpace_, name_, length);
    bound = bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    // Only a taken name is worth another name; any other bind error ends the attempts.
    if (!bound && errno != EADDRINUSE) break;
  }
  // The port listens before it is listed, so a listed port that refuses a connection is one whose process is gone.
  const bool listening = bound && wake_ >= 0 && listen(listener_, 16) == 0;
  // The listing is an empty file whose name is the port; O_NOFOLLOW refuses a link planted at that
  // name, and mode 0600 keeps it the user's.
  const int listing =
      listening ? openat(folder, name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
  close(folder);
  if (listing >= 0) close(listing);
  // Any step that failed closes both descriptors and leaves the port unopened, so the windows stay
  // reachable from this process only.
  if (listing < 0) {
    if (listener_ >= 0) close(listener_);
    if (wake_ >= 0) close(wake_);
    listener_ = wake_ = -1;
    return;
  }
  // Only now is thread_ joinable, which Close takes as the sign of an open port.
  thread_ = std::thread([this] { Serve(); });
  RemoveGonePorts();
}

void WindowPorts::RemoveGonePorts() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string port = entry.path().filename().string();
    if (port == name_) continue;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    socklen_t length = 0;
    const sockaddr_un address = Address(nameSpace_, port, length);
    // Nobody listens at the port of a process that is gone (a live one listens before it lists its port).
    const bool gone = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno == ECONNREFUSED;
    close(fd);
    if (gone) std::filesystem::remove(entry.path(), ec);
  }
}

void WindowPorts::Close() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  // Adding 1 to the eventfd makes it readable, which wakes Serve's poll.
  [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  // Joined before the descriptors close, so Serve never polls a closed or reused descriptor.
  thread_.join();
  close(listener_);
  close(wake_);
  listener_ = wake_ = -1;
  std::error_code ec;
  // name_ stays set after Close, so Open does not open the port a second time.
  std::filesystem::remove(folder_ / name_, ec);
}

void WindowPorts::Serve() {
  for (;;) {
    // Blocks until a connection waits or Close writes to the eventfd.
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake-up wins even over a waiting connection, so Close's join never waits on another
    // request.
    if (fds[1].revents) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A connection from another user's process is closed unanswered, and its sender's Ask sees no
    // answer.
    if (PeerIsThisUser(client)) Reply(client);
    close(client);
  }
}

void WindowPorts::Reply(int client) {
  // One recv on a sequenced-packet socket reads exactly one packet, so the buffer must hold the
  // largest a sender can make.
  std::vector<char> packet(kMaxPacket);
  const ssize_t got = recv(client, packet.data(), packet.size(), 0);
  Request request{};
  if (got < static_cast<ssize_t>(sizeof request)) return;
  std::memcpy(&request, packet.data(), sizeof request);
  const auto units = [](std::uint32_t n) { return n == kNoText ? 0 : static_cast<std::size_t>(n); };
  // The packet must be exactly the header plus both texts: with no first text and a second of 5
  // units, it is 40 + 10 = 50 bytes; anything else is dropped unanswered.
  if (units(request.firstUnits) > kMaxTextUnits || units(request.secondUnits) > kMaxTextUnits ||
      static_cast<std::size_t>(got) != sizeof request + 2 * (units(request.firstUnits) + units(request.secondUnits)))
    return;
  // Copies n units starting offset bytes past the header; kNoText gives no text at all, so "any"
  // survives the trip.
  const auto text = [&](std::size_t offset, std::uint32_t n) -> std::optional<WString> {
    if (n == kNoText) return std::nullopt;
    WString out(n, u'\0');
    std::memcpy(out.data(), packet.data() + sizeof request + offset, 2 * n);
    return out;
  };
  const auto first = text(0, request.firstUnits);
  // The second text starts after the first text's bytes, 0 when the first is absent.
  const auto second = text(2 * units(request.firstUnits), request.secondUnits);
  // The handle is the number this core gave out in an earlier answer, so it names a window of this
  // core.
  const auto window = reinterpret_cast<HWND>(request.window);

  AnswerHeader answer{};
  WString answerText;
  // With the core gone nothing is sent, and the asker's recv reads no packet, so its Ask returns
  // nothing.
  auto core = core_.lock();
  if (!core) return;
  // Cleared so the error returned is only what this request's call set.
  SetLastError(ERROR_SUCCESS);
  switch (request.op) {
    case kFind: {
      Core::Lock lock(core->mutex);
      std::shared_ptr<WindowClass> cls;
      if (first) cls = core->FindClass(first->c_str());
      // A class name that this core does not know matches no window, so the answer stays 0.
      if (first && !cls) break;
      for (HWND handle : core->TopLevelWindows()) {
        const Window* w = core->Find(handle);
        // The first top-level window whose class matches, when one is named, and whose caption
        // equals the second text ignoring ASCII case wins.
        if (!w || (cls && w->cls != cls) || (second && !EqualsIgnoreAsciiCase(w->text, *second))) continue;
        answer.result = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(handle));
        break;
      }
      break;
    }
    // Only the dialog's direct children are searched, matching the control id carried in wParam.
    case kDlgItem: {
      Core::Lock lock(core->mutex);
      if (const Window* dialog = core->Find(window)) {
        for (HWND child : dialog->children) {
          const Window* c = core->Find(child);
          if (c && c->id == static_cast<LONG_PTR>(request.wParam)) {
            answer.result = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(child));
            break;
          }
        }
      }
      break;
    }
    case kIsWindow: {
      Core::Lock lock(core->mutex);
      answer.result = core->Find(window) != nullptr;
      break;
    }
    case kSend:
      // The text travels as the second text and is passed on from this copy, since the sender's
      // pointer means nothing here.
      if (request.message == WM_SETTEXT) {
        const WString value = second.value_or(WString());
        answer.result = SendOn(*core, window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
      } else if (request.message == WM_GETTEXT) {
        // The caller's buffer size, capped so the text fits one answer packet; a size of 0 sends
        // nothing and answers 0.
        const std::size_t capacity = std::min<std::size_t>(request.wParam, kMaxTextUnits + 1);
        WString buffer(capacity, u'\0');
        answer.result = capacity ? SendOn(*core, window, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buffer.data()))
                                 : 0;
        // The result is the count of units the window copied: with wParam 100 and a result of 5,
        // those 5 units go back, and a negative result sends none.
        answerText = buffer.substr(0, static_cast<std::size_t>(std::max<LRESULT>(answer.result, 0)));
      } else {
        // Parameters travel as numbers only, so a message whose lParam points to memory reaches
        // this window with an address of the other process.
        answer.result = SendOn(*core, window, request.message, request.wParam, request.lParam);
      }
      break;
    case kPost:
      // A post to no window would land in this port's own queue.
      answer.result = window ? PostOn(*core, window, request.message, request.wParam, request.lParam) : FALSE;
      break;
    default:
      return;
  }
  // Read after the call so the asker can restore it.
  answer.error = GetLastError();
  answer.textUnits = static_cast<std::uint32_t>(answerText.size());
  std::vector<char> out(sizeof answer);
  std::memcpy(out.data(), &answer, sizeof answer);
  AppendText(out, answerText.c_str(), answer.textUnits);
  // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE; if the send fails, the asker
  // gets no answer.
  send(client, out.data(), out.size(), MSG_NOSIGNAL);
}

// Each request uses a connection of its own, closed before returning; nothing returned means the
// port cannot be reached or answered badly.
std::optional<WindowPorts::Answer> WindowPorts::Ask(const std::string& port, std::uint32_t op, HWND window,
                                                    UINT message, WPARAM wParam, LPARAM lParam, LPCWSTR first,
                                                    LPCWSTR second) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  socklen_t length = 0;
  const sockaddr_un address = Address(nameSpace_, port, length);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    // The listing of a process that is gone.
    if (!ProcessAlive(port)) {
      std::error_code ec;
      std::filesystem::remove(folder_ / port, ec);
    }
    return std::nullopt;
  }
  // Another user could bind this name, so an answer is believed only from this user's process.
  if (!PeerIsThisUser(fd)) {
    close(fd);
    return std::nullopt;
  }
  const Request request{op,
                        message,
                        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)),
                        static_cast<std::uint64_t>(wParam),
                        static_cast<std::int64_t>(lParam),
                        UnitsOf(first),
                        UnitsOf(second)};
  std::vector<char> packet(sizeof request);
  std::memcpy(packet.data(), &request, sizeof request);
  AppendText(packet, first, request.firstUnits);
  AppendText(packet, second, request.secondUnits);
  std::optional<Answer> answer;
  // A packet goes whole or not at all; a short send counts as no answer.
  if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size())) {
    std::vector<char> reply(kMaxPacket);
    ssize_t got;
    while ((got = recv(fd, reply.data(), reply.size(), 0)) < 0 && errno == EINTR) {
    }
    AnswerHeader header{};
    if (got >= static_cast<ssize_t>(sizeof header)) {
      std::memcpy(&header, reply.data(), sizeof header);
      // The same exact-size rule as Reply's: header plus 2 bytes for each text unit, and no more
      // than kMaxTextUnits units.
      if (header.textUnits <= kMaxTextUnits &&
          static_cast<std::size_t>(got) == sizeof header + 2 * static_cast<std::size_t>(header.textUnits)) {
        answer.emplace();
        answer->result = static_cast<LRESULT>(header.result);
        answer->error = header.error;
        answer->text.resize(header.textUnits);
        std::memcpy(answer->text.data(), reply.data() + sizeof header, 2 * header.textUnits);
      }
    }
  }
  close(fd);
  return answer;
}

HWND WindowPorts::StandIn(const std::string& port, HWND remote) {
  std::lock_guard lock(mutex_);
  // The same window of the same port always gets the same local handle, so repeated lookups
  // compare equal.
  if (auto it = byRemote_.find({port, remote}); it != byRemote_.end()) return it->second;
  auto core = core_.lock();
  if (!core) return nullptr;
  HWND handle;
  {
    // The handle comes from the core under its own lock, taken while mutex_ is held, so it cannot
    // collide with the core's windows.
    Core::Lock coreLock(core->mutex);
    handle = core->NewHandle();
  }
  standIns_.emplace(handle, RemoteWindow{port, remote});
  byRemote_.emplace(std::make_pair(port, remote), handle);
  return handle;
}

HWND WindowPorts::Find(LPCWSTR className, LPCWSTR windowName) {
  WString classText;
  // An atom arrives as a small integer in the pointer and is sent as text: atom 49153 becomes
  // "#49153".
  if (className && IS_INTRESOURCE(className))
    classText = u"#" + WideFromUtf8(std::to_string(reinterpret_cast<ULONG_PTR>(className)));
  else if (className)
    classText = className;
  // The folder is walked only when it passes OpenPrivateFolder's check; the descriptor is needed
  // for nothing else.
  const int folder = OpenPrivateFolder(folder_);
  if (folder < 0) return nullptr;
  close(folder);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string port = entry.path().filename().string();
    // This process's own windows are not looked up through its own port.
    if (port == name_) continue;
    const auto answer =
        Ask(port, kFind, nullptr, 0, 0, 0, className ? classText.c_str() : nullptr, windowName);
    // The first port in directory order that reports a window wins, and its window gets a local
    // handle.
    if (answer && answer->result) return StandIn(port, reinterpret_cast<HWND>(answer->result));
  }
  return nullptr;
}

std::optional<RemoteWindow> WindowPorts::Remote(HWND standIn) const {
  if (!standIn) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = standIns_.find(standIn);
  if (it == standIns_.end()) return std::nullopt;
  return it->second;
}

LRESULT WindowPorts::Send(const RemoteWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_SETTEXT's lParam points to the text, so the text is sent and lParam goes as 0.
  const bool setText = message == WM_SETTEXT;
  auto answer = Ask(window.port, kSend, window.handle, message, wParam,
                    setText ? 0 : lParam, nullptr, setText ? reinterpret_cast<LPCWSTR>(lParam) : nullptr);
  if (!answer) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (message == WM_GETTEXT && lParam && wParam > 0) {
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    // The answer is cut to fit the caller's buffer with its terminator: with wParam 4 and a text
    // of "hello", "hel" and a zero are written.
    const std::size_t n = std::min<std::size_t>(answer->text.size(), wParam - 1);
    std::copy_n(answer->text.data(), n, buffer);
    buffer[n] = 0;
  }
  // A zero error leaves the caller's last error as it was.
  if (answer->error) SetLastError(answer->error);
  return answer->result;
}

BOOL WindowPorts::Post(const RemoteWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto answer = Ask(window.port, kPost, window.handle, message, wParam, lParam, nullptr, nullptr);
  if (!answer) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (answer->error) SetLastError(answer->error);
  return answer->result ? TRUE : FALSE;
}

HWND WindowPorts::DlgItem(const RemoteWindow& dialog, int id) {
  auto answer = Ask(dialog.port, kDlgItem, dialog.handle, 0, static_cast<WPARAM>(id), 0, nullptr, nullptr);
  if (!answer || !answer->result) {
    // An answer of 0 means the dialog's process has no such control; no answer means that process
    // could not be reached.
    SetLastError(answer ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return StandIn(dialog.port, reinterpret_cast<HWND>(answer->result));
}

bool WindowPorts::Exists(const RemoteWindow& window) {
  auto answer = Ask(window.port, kIsWindow, window.handle, 0, 0, 0, nullptr, nullptr);
  return answer && answer->result;
}

}  // namespace kq::user
