#pragma once
// Console lines for a session without a window: when the standard input is
// a terminal, each line typed there goes to the viewer as chat. The lines
// are read on a thread of their own ("qor-console") into a channel of 16;
// the reader waits for room when the loop does not read.
//
// Dropping the reader ends it at once, without waiting for input: the
// thread waits on the terminal and on a stop descriptor together, so a
// reader left behind never swallows the next session's first line.
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include <boost/asio/any_io_executor.hpp>

#include "qor-base/canal.hpp"

namespace qor::host {

inline constexpr std::size_t kCapacidadeDoConsole = 16;

class LeitorDoConsole {
 public:
  LeitorDoConsole(LeitorDoConsole&&) noexcept;
  LeitorDoConsole& operator=(LeitorDoConsole&&) noexcept;
  // Stops the thread and waits for it.
  ~LeitorDoConsole();

  // Lines without their line end, empty lines skipped; the channel ends with
  // the input (end of file or a read error).
  Receptor<std::string>& linhas();

  struct Estado;

 private:
  explicit LeitorDoConsole(std::unique_ptr<Estado> e);
  friend std::optional<LeitorDoConsole> iniciar_leitura_da_entrada_padrao(const boost::asio::any_io_executor&,
                                                                         int);
  std::unique_ptr<Estado> e_;
};

// Absent when `descritor` is not a terminal (a file, a pipe) or the thread
// could not start. The descriptor stays the caller's.
std::optional<LeitorDoConsole> iniciar_leitura_da_entrada_padrao(const boost::asio::any_io_executor& executor,
                                                                int descritor = STDIN_FILENO);

}  // namespace qor::host
