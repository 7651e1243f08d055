#pragma once
// A plain-socket client for the tests of the web server: every wait has a
// deadline, and a failed step is reported rather than hidden.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::viewer::teste {

// A connected TCP socket to 127.0.0.1:porta, closed on destruction.
class Conexao {
 public:
  static std::optional<Conexao> abrir(std::uint16_t porta);
  Conexao(Conexao&& outra) noexcept;
  Conexao& operator=(Conexao&&) = delete;
  ~Conexao();

  bool enviar(std::string_view bytes);
  // Half-closes: the server reads the end of the request.
  void encerrar_envio();
  // Everything until the server closes; nothing when the deadline passes first.
  std::optional<std::string> ler_ate_fechar(std::chrono::milliseconds prazo);
  // Whether the server has closed its end already (without waiting).
  bool ja_fechada();

 private:
  explicit Conexao(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Sends `requisicao` and reads the whole reply.
std::optional<std::string> pedir(std::uint16_t porta, std::string_view requisicao,
                                 std::chrono::milliseconds prazo = std::chrono::seconds(20));

// The reply taken apart: head up to the empty line, and the body.
struct RespostaRecebida {
  std::string cabecalho;  // with its final \r\n\r\n
  std::string corpo;
};
std::optional<RespostaRecebida> separar(std::string_view resposta);

}  // namespace qor::viewer::teste
