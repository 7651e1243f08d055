#pragma once
// A child process for tests (a sound server, a recorder): its standard
// output is read through a pipe with a deadline, its standard error goes to
// a file of the test's. Dropping it ends the child (SIGTERM) and reaps it.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qor::audio::testes {

class Processo {
 public:
  enum class Saida {
    Tubo,          // standard output read here, standard error to the file
    TuboComErro,   // both read here
    Arquivo,       // both to the file
  };
  // `ambiente` replaces the whole environment.
  static std::expected<Processo, std::string> iniciar(const std::vector<std::string>& argv,
                                                      const std::vector<std::string>& ambiente,
                                                      const std::filesystem::path& arquivo,
                                                      Saida saida = Saida::Tubo);
  Processo(Processo&& o) noexcept;
  Processo& operator=(Processo&&) = delete;
  ~Processo();

  // Reads what is there (at least one byte), waiting for it until the
  // deadline; 0 at the deadline or at the end of the output.
  std::size_t ler(std::span<std::byte> destino, std::chrono::steady_clock::time_point prazo);
  // Ends the child (SIGTERM) and reaps it; its output stays readable to
  // its end.
  void encerrar();
  // Whether the child is still running.
  bool vivo();
  pid_t pid() const { return pid_; }

 private:
  Processo(pid_t pid, int saida) : pid_(pid), saida_(saida) {}
  pid_t pid_ = -1;
  int saida_ = -1;
};

}  // namespace qor::audio::testes
