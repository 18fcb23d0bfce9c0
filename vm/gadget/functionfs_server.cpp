#include "vm/gadget/functionfs_server.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "vm/gadget/functionfs_descriptors.h"

namespace kq::gadget {
namespace {

// Interrupts a thread's blocking endpoint I/O on Stop: the handler does nothing, and is installed
// without SA_RESTART so that the call returns EINTR.
constexpr int kWakeSignal = SIGUSR1;

void IgnoreWake(int) {}

void InstallWakeHandler() {
  struct sigaction action {};
  action.sa_handler = IgnoreWake;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(kWakeSignal, &action, nullptr);
}

double RealNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

FunctionFsServer::FunctionFsServer(std::string mountPoint, BulkOnlyReader& reader,
                                   ServerHooks hooks, RestartOrder restartOrder)
    : mountPoint_(std::move(mountPoint)),
      reader_(reader),
      hooks_(std::move(hooks)),
      restartOrder_(restartOrder) {
  replySteps_.awaitDelivery = [this] {
    std::string error;
    if (!fifoHold_.Hold(error))
      hooks_.log(error);
  };
  replySteps_.sendIn = [this](std::span<const uint8_t> bytes) {
    return WriteAll(bulkIn_.get(), bytes.data(), bytes.size());
  };
  replySteps_.restart = [this] {
    if (hooks_.restart)
      hooks_.restart();
  };
}

FunctionFsServer::~FunctionFsServer() {
  Stop();
}

bool FunctionFsServer::Open(std::string& error) {
  ep0_ = FileHandle(open((mountPoint_ + "/ep0").c_str(), O_RDWR));
  if (!ep0_.valid()) {
    error = "cannot open " + mountPoint_ + "/ep0: " + std::strerror(errno);
    return false;
  }
  const auto descriptors = MassStorageFunctionDescriptors();
  const auto strings = MassStorageFunctionStrings("KQ4806 card reader");
  if (!WriteAll(ep0_.get(), descriptors.data(), descriptors.size()) ||
      !WriteAll(ep0_.get(), strings.data(), strings.size())) {
    error = std::string("FunctionFS refused the descriptors: ") + std::strerror(errno);
    return false;
  }
  bulkIn_ = FileHandle(open((mountPoint_ + "/" + kBulkInFile).c_str(), O_RDWR));
  bulkOut_ = FileHandle(open((mountPoint_ + "/" + kBulkOutFile).c_str(), O_RDWR));
  if (!bulkIn_.valid() || !bulkOut_.valid()) {
    error = std::string("cannot open the bulk endpoints: ") + std::strerror(errno);
    return false;
  }
  return fifoHold_.Open(mountPoint_ + "/" + kFifoHoldFile, error);
}

void FunctionFsServer::Start() {
  InstallWakeHandler();
  control_ = std::thread([this] { ControlLoop(); });
  bulk_ = std::thread([this] { BulkLoop(); });
}

void FunctionFsServer::Stop() {
  stopping_ = true;
  for (std::thread* thread : {&control_, &bulk_}) {
    if (!thread->joinable())
      continue;
    // The thread may be just about to block again: keep waking it until it has left.
    const auto handle = thread->native_handle();
    std::atomic<bool> joined{false};
    std::thread waker([&] {
      while (!joined) {
        pthread_kill(handle, kWakeSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    thread->join();
    joined = true;
    waker.join();
  }
  bulkIn_.Close();
  bulkOut_.Close();
  fifoHold_.Close();
  ep0_.Close();
}

void FunctionFsServer::ControlLoop() {
  std::array<usb_functionfs_event, 4> events;
  while (!stopping_) {
    const ssize_t got = read(ep0_.get(), events.data(), sizeof events);
    if (got < 0) {
      if (errno != EINTR)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
      switch (events[i].type) {
        case FUNCTIONFS_ENABLE:
          hooks_.log("function enabled");
          if (hooks_.configured)
            hooks_.configured();
          break;
        case FUNCTIONFS_DISABLE:
          hooks_.log("function disabled");
          break;
        case FUNCTIONFS_SETUP:
          HandleSetup(&events[i].u.setup);
          break;
        default:
          break;
      }
    }
  }
}

// The two class requests of the Bulk-Only Transport; anything else is stalled (FunctionFS
// stalls the control endpoint when the data stage goes the wrong way).
void FunctionFsServer::HandleSetup(const void* request) {
  usb_ctrlrequest setup;
  std::memcpy(&setup, request, sizeof setup);
  const bool classToInterface = (setup.bRequestType & (USB_TYPE_MASK | USB_RECIP_MASK)) ==
                                (USB_TYPE_CLASS | USB_RECIP_INTERFACE);
  uint8_t scratch = 0;
  if (classToInterface && setup.bRequest == kGetMaxLunRequest &&
      (setup.bRequestType & USB_DIR_IN) != 0) {
    const uint8_t maxLun = 0;
    if (write(ep0_.get(), &maxLun, 1) != 1)
      hooks_.log("Get Max LUN answer failed");
    return;
  }
  if (classToInterface && setup.bRequest == kBulkOnlyResetRequest &&
      (setup.bRequestType & USB_DIR_IN) == 0) {
    hooks_.log("Bulk-Only Mass Storage Reset");
    if (read(ep0_.get(), &scratch, 0) < 0)
      hooks_.log("reset acknowledgement failed");
    return;
  }
  hooks_.log("stalled a control request");
  if ((setup.bRequestType & USB_DIR_IN) != 0) {
    [[maybe_unused]] auto ignored = read(ep0_.get(), &scratch, 0);
  } else {
    [[maybe_unused]] auto ignored = write(ep0_.get(), &scratch, 0);
  }
}

void FunctionFsServer::BulkLoop() {
  while (!stopping_) {
    if (!ServeOneCommand() && !stopping_) {
      // A disabled function fails at once until it is enabled again; don't spin meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

bool FunctionFsServer::ServeOneCommand() {
  std::array<uint8_t, kHighSpeedBulkPacket> packet;
  const ssize_t got = read(bulkOut_.get(), packet.data(), packet.size());
  if (got < 0)
    return false;
  const auto wrapper = ParseCommandBlockWrapper({packet.data(), static_cast<std::size_t>(got)});
  if (!wrapper) {
    hooks_.log("ignored " + std::to_string(got) + " bytes that are no command block wrapper");
    return true;
  }
  const double arrivedMs = RealNowMs();
  std::vector<uint8_t> dataOut;
  if (!wrapper->dataIn && wrapper->dataLength > 0) {
    dataOut.resize(wrapper->dataLength);
    if (!ReadExactly(bulkOut_.get(), dataOut.data(), dataOut.size()))
      return false;
  }
  const CommandReply reply = reader_.Execute(*wrapper, dataOut, arrivedMs);
  if (BulkOnlyReader::IsVendorOpcode(wrapper->cdb[0]) && hooks_.afterVendorCommand)
    hooks_.afterVendorCommand();
  return SendReply(reply, restartOrder_, replySteps_);
}

bool FunctionFsServer::ReadExactly(int fd, uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::size_t piece = std::min(kReadPiece, length - done);
    const ssize_t got = read(fd, data + done, piece);
    if (got < 0 && errno == EINTR && !stopping_)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool FunctionFsServer::WriteAll(int fd, const uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put = write(fd, data + done, length - done);
    if (put < 0 && errno == EINTR && !stopping_)
      continue;
    if (put <= 0)
      return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace kq::gadget
