#pragma once
// A child process for the command's tests: its standard output and error
// are captured, every wait has a deadline, and it is killed and reaped when
// the test ends, however the test ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::viewer::teste {

enum class Entrada { Vazia, Fechada, Texto };

struct OpcoesDoProcesso {
  std::vector<std::string> argumentos;
  // Set (or, with nullopt, removed from) the test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> ambiente;
  Entrada entrada = Entrada::Vazia;
  std::string texto_da_entrada;  // Entrada::Texto
};

class Processo {
 public:
  // Starts `programa`; nothing when it could not be started.
  static std::optional<Processo> iniciar(const std::filesystem::path& programa, OpcoesDoProcesso opcoes);
  Processo(Processo&& outro) noexcept;
  Processo& operator=(Processo&&) = delete;
  ~Processo();

  // Reads until `pronto` holds for what was read so far (standard output,
  // standard error); false when the deadline or the end of output comes first.
  bool esperar(const std::function<bool(const std::string& saida, const std::string& erro)>& pronto,
               std::chrono::milliseconds prazo);
  // The exit code once the process ends; nothing at the deadline or when it
  // ended by a signal.
  std::optional<int> esperar_fim(std::chrono::milliseconds prazo);
  void sinalizar(int sinal);

  const std::string& saida() const { return saida_; }
  const std::string& erro() const { return erro_; }

 private:
  Processo() = default;
  // One round of reading; false when nothing more can come before the deadline.
  bool ler(std::chrono::steady_clock::time_point fim);

  int pid_ = -1;
  int pidfd_ = -1;
  int fd_saida_ = -1;
  int fd_erro_ = -1;
  std::optional<int> estado_;
  bool por_sinal_ = false;
  std::string saida_, erro_;
};

// The test's programs directory (QOR_TEST_BIN), else the folder of the test.
std::filesystem::path binario(std::string_view nome);

}  // namespace qor::viewer::teste
