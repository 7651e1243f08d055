#pragma once
// The start of every hosted session, from the window or from the agent: it
// settles the session's settings (the host settings narrowed by the
// organisation's policies), answers the server's request, picks the secret
// and the first transport, the folders for received files and recordings,
// and starts the session task on the caller's runtime. It never waits.
// Log target qorbridge.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "qor-app/ajustes_do_host.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-app/hospedagem/sessao_hospedada.hpp"
#include "qor-app/laco/compartilhados.hpp"
#include "qor-host/erro_do_host.hpp"
#include "qor-host/sessao/parametros_da_sessao.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-transport/sinalizacao/sinalizacao.hpp"

namespace qor::app {

// What the hosting process provides besides the request.
struct MeiosDaHospedagem {
  boost::asio::any_io_executor executor;  // where the session task runs
  IniciarSessao iniciar;  // required
  // The screen that will be captured; the host's own lookup when empty.
  std::function<std::expected<proto::GeometriaDaTela, host::ErroDoHost>()> geometria;
  // The wall clock of a recording's name; the system's when empty.
  std::function<std::chrono::system_clock::time_point()> agora;
};

// Whether a person at the host approved this very request. Without one the
// no-password mode is refused: its pass phrase proves nothing.
enum class Aprovacao : std::uint8_t { Ninguem, PelaPessoa };

struct PedidoAceito {
  std::span<const proto::TransportKind> transportes;
  std::span<const proto::CodecKind> codecs;
  std::uint64_t sessao = 0;
  std::optional<Remetente<host::EventoDaSessao>> eventos;  // the window's; none for the agent
  proto::PeerId viewer;
  std::optional<proto::Politicas> politicas;
  Aprovacao aprovacao = Aprovacao::Ninguem;
};

inline constexpr std::string_view kErroSemSenhaSemPessoa =
    "sem senha definida: o acesso sem senha exige a aprovação de quem está no host";

std::expected<SessaoHospedada, std::string> hospedar_sessao(const MeiosDaHospedagem& meios,
                                                             PedidoAceito pedido,
                                                             const transport::Sinalizacao& sinalizacao,
                                                             const AjustesCompartilhados& ajustes,
                                                             const CredencialDoHost& credencial,
                                                             std::shared_ptr<host::TrilhaCompartilhada> auditoria);

// The user's Videos folder joined with "qorbridge", else the received-files
// folder joined with it; not created here.
Caminho pasta_de_gravacoes();

// Deletes the recordings ("sessao-…" with the extension ivf, 264 or h264)
// older than 30 days; nothing else is touched. Every failure is ignored.
void apagar_gravacoes_antigas(const std::filesystem::path& pasta);

}  // namespace qor::app
