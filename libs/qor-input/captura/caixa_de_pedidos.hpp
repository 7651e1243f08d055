#pragma once
// The requests a keyboard-capture thread receives while it sleeps in poll():
// leave, take the grab again, look at the capture switch again. Each request
// is a bit; posting sets it and wakes the thread through an eventfd, which
// the thread polls beside its X connection. Posting never waits and may come
// from any thread; one thread takes the requests.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace qor::input {

class CaixaDePedidos {
 public:
  enum Pedido : std::uint32_t {
    Sair = 1,        // the thread's WM_QUIT
    Reinstalar = 2,  // release the grab and take it again (message 0x8001)
    Reavaliar = 4,   // the switch or the newest capture changed
  };

  // The system's text when no eventfd can be made.
  static std::expected<std::shared_ptr<CaixaDePedidos>, std::string> criar();
  ~CaixaDePedidos();
  CaixaDePedidos(const CaixaDePedidos&) = delete;
  CaixaDePedidos& operator=(const CaixaDePedidos&) = delete;

  void postar(Pedido p);
  // For poll(): readable while a request is waiting.
  int fd() const { return fd_; }
  // The requests posted since the last call, cleared.
  std::uint32_t tomar();

 private:
  explicit CaixaDePedidos(int fd) : fd_(fd) {}
  int fd_;
  std::atomic<std::uint32_t> pedidos_{0};
};

}  // namespace qor::input
