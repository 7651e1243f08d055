#pragma once
// For tests: one io_context run by two threads (or one), and a coroutine body run on
// it to its end with a deadline (a body that does not end fails the test).
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace qor::viewer::teste {

class Laco {
 public:
  // One thread for what must stay single-threaded (the scripted WebSocket server).
  explicit Laco(int fios = 2) : guarda_(io_.get_executor()) {
    for (int i = 0; i < fios; ++i) fios_.emplace_back([this] { io_.run(); });
  }
  ~Laco() {
    guarda_.reset();
    io_.stop();
    for (auto& f : fios_) f.join();
  }
  boost::asio::io_context& contexto() { return io_; }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }

  template <class F>
  void executar(F corpo, std::chrono::seconds limite = std::chrono::seconds(90)) {
    auto fut = boost::asio::co_spawn(io_, corpo(), boost::asio::use_future);
    ASSERT_EQ(fut.wait_for(limite), std::future_status::ready) << "o teste não terminou a tempo";
    fut.get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guarda_;
  std::vector<std::thread> fios_;
};

}  // namespace qor::viewer::teste
