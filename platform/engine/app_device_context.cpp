// A program's device context on a printer: the document and page order of a printing program, its jobs, resets and
// escapes, over the DDI host's device.
#include <atomic>

#include "app_drawing.h"
#include "win/interrupts.h"

namespace kq {

namespace {

// The machine's print jobs when no spooler numbers them.
struct PrintJobCounter {
  explicit PrintJobCounter(Machine&) {}
  // Shared by every device context on the machine; being atomic, concurrent StartDocument calls
  // each get a distinct id.
  std::atomic<DWORD> last{0};
};

// Sets ERROR_INVALID_PARAMETER and yields false, so a call made in the wrong document state can
// end with `return OutOfOrder();`.
bool OutOfOrder() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Zeroed caps that Caps() hands out once the device is closed, so callers always get a reference.
const GDIINFO kNoCaps{};

}  // namespace

DWORD NextPrintJobId(Machine& machine) {
  auto& counter = machine.Service<PrintJobCounter>();
  DWORD id = ++counter.last;
  // The counter wraps after 2^32 steps: with last at 0xFFFFFFFF the first increment gives 0 and
  // the second gives 1.
  if (id == 0) id = ++counter.last;  // 0 is no job
  return id;
}

DeviceContext::DeviceContext(std::shared_ptr<Machine> machine, PrinterSettings settings,
                             std::unique_ptr<DdiDevice> device)
    : machine_(std::move(machine)), settings_(std::move(settings)), device_(std::move(device)) {
  SurfaceEnabled();
}

void DeviceContext::SurfaceEnabled() {
  // The old drawing is destroyed before the new one is built, and both happen with the context's
  // machine bound.
  MachineScope scope(machine_);
  drawing_.reset();
  drawing_ = std::make_unique<Drawing>(*device_);
}

bool DeviceContext::CanDraw() {
  // Checks run in order: a closed device, then an interrupt, then the page state, each setting its
  // own last error.
  if (!Usable() || StopIfInterrupted()) return false;
  if (state_ != State::Page) return OutOfOrder();
  return true;
}

bool DeviceContext::StopIfInterrupted() {
  // A nonzero exit code means an interrupt. An open document is aborted at the driver and its job
  // ended as aborted, and the caller sees ERROR_CANCELLED.
  if (InterruptExitCode() == 0) return false;
  if (state_ != State::Idle) {
    device_->EndDoc(ED_ABORTDOC);
    EndJob(true);
  }
  SetLastError(ERROR_CANCELLED);
  return true;
}

DeviceContext::~DeviceContext() { Close(); }

std::unique_ptr<DeviceContext> DeviceContext::OpenPrinter(const PrinterSettings& settings, DdiFailure* failure) {
  auto driver = DriverLibrary::Load(settings.driver, failure);
  if (!driver) return nullptr;
  DeviceSetup setup;
  setup.deviceName = settings.printerName;
  setup.port = settings.port;
  setup.devmode = settings.devmode;
  setup.printer = settings.connection ? settings.connection->Handle() : nullptr;
  auto device = DdiDevice::Enable(driver, setup, failure);
  if (!device) return nullptr;
  // The context runs on the driver library's own machine, which every later MachineScope binds.
  return std::unique_ptr<DeviceContext>(new DeviceContext(driver->OwnMachine(), settings, std::move(device)));
}

bool DeviceContext::Usable() {
  if (device_) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

void DeviceContext::EndJob(bool aborted) {
  // Only a spooler connection is told of the end. Ids from the machine's counter need nothing, and
  // job 0 means none was started.
  if (settings_.connection && job_ != 0) settings_.connection->EndJob(job_, aborted);
  job_ = 0;
  state_ = State::Idle;
}

std::optional<DWORD> DeviceContext::StartDocument(WStringView name) {
  if (!Usable() || StopIfInterrupted()) return std::nullopt;
  if (state_ != State::Idle) {
    OutOfOrder();
    return std::nullopt;
  }
  if (!device_->Surface()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  MachineScope scope(machine_);
  // With a spooler connection the spooler numbers the job; otherwise the machine's counter does.
  const DWORD job = settings_.connection ? settings_.connection->StartJob(name) : NextPrintJobId(*machine_);
  if (job == 0) {
    // A failed StartJob that left no error still reports a failure.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  job_ = job;
  if (!device_->StartDoc(name, job)) {
    // EndJob may overwrite the last error, so the driver's error is saved and restored around it.
    const DWORD error = GetLastError();
    EndJob(true);
    SetLastError(error);
    return std::nullopt;
  }
  state_ = State::Document;
  return job;
}

bool DeviceContext::StartPage() {
  if (!Usable() || StopIfInterrupted()) return false;
  if (state_ != State::Document) return OutOfOrder();
  if (!device_->StartPage()) {
    // From FailedDocument, pages and drawing are refused as out of order; only EndDocument or
    // AbortDocument can leave that state.
    state_ = State::FailedDocument;
    return false;
  }
  state_ = State::Page;
  return true;
}

bool DeviceContext::EndPage() {
  if (!Usable() || StopIfInterrupted()) return false;
  if (state_ != State::Page) return OutOfOrder();
  if (!device_->SendPage()) {
    state_ = State::FailedDocument;
    return false;
  }
  state_ = State::Document;
  return true;
}

bool DeviceContext::EndDocument() {
  if (!Usable() || StopIfInterrupted()) return false;
  if (state_ == State::Idle) return OutOfOrder();
  // An open page is sent first. If sending it fails, the state becomes FailedDocument and the
  // branch below aborts the document.
  if (state_ == State::Page) EndPage();
  if (state_ == State::FailedDocument) {
    const DWORD error = GetLastError();
    device_->EndDoc(ED_ABORTDOC);
    EndJob(true);
    SetLastError(error);
    return false;
  }
  const bool ended = device_->EndDoc(0);
  const DWORD error = GetLastError();
  // The job is ended as aborted exactly when the driver's EndDoc fails.
  EndJob(!ended);
  SetLastError(error);
  return ended;
}

bool DeviceContext::AbortDocument() {
  // There is no interrupt check here: the call aborts the document either way.
  if (!Usable()) return false;
  if (state_ == State::Idle) return OutOfOrder();
  const bool ended = device_->EndDoc(ED_ABORTDOC);
  const DWORD error = GetLastError();
  EndJob(true);
  SetLastError(error);
  return ended;
}

bool DeviceContext::Reset(std::span<const BYTE> devmode, DdiFailure* failure) {
  if (!Usable()) return false;
  if (state_ != State::Idle) {
    if (failure) *failure = DdiFailure{ERROR_INVALID_PARAMETER, "a document is open"};
    return OutOfOrder();
  }
  DeviceSetup setup;
  setup.deviceName = settings_.printerName;
  setup.port = settings_.port;
  setup.devmode.assign(devmode.begin(), devmode.end());
  setup.printer = settings_.connection ? settings_.connection->Handle() : nullptr;
  const bool reset = device_->Reset(setup, failure);
  const DWORD error = GetLastError();
  if (reset || !device_->Surface()) SurfaceEnabled();  // a new device; a failed reset keeps the old one
  SetLastError(error);
  return reset;
}

int DeviceContext::Escape(ULONG escape, std::span<const BYTE> in, std::span<BYTE> out) {
  if (!Usable()) return -1;
  // The driver gets its own copy of the input, and null instead of a pointer for either buffer
  // that is empty.
  std::vector<BYTE> input(in.begin(), in.end());
  const ULONG result =
      device_->Escape(escape, static_cast<ULONG>(input.size()), input.empty() ? nullptr : input.data(),
                      static_cast<ULONG>(out.size()), out.empty() ? nullptr : out.data());
  return static_cast<int>(result);
}

void DeviceContext::Close() {
  if (!device_) return;
  // Any open document is aborted first. The drawing's engine objects are then released with the
  // machine bound, before the device is disabled.
  if (state_ != State::Idle) AbortDocument();
  {
    MachineScope scope(machine_);
    drawing_.reset();
  }
  device_->Disable();
  device_.reset();
}

bool DeviceContext::IsOpen() const { return device_ != nullptr; }
bool DeviceContext::InDocument() const { return device_ && state_ != State::Idle; }
bool DeviceContext::InPage() const { return device_ && state_ == State::Page; }
const GDIINFO& DeviceContext::Caps() const { return device_ ? device_->GdiInfo() : kNoCaps; }
DdiDevice* DeviceContext::Device() { return device_.get(); }

}  // namespace kq
