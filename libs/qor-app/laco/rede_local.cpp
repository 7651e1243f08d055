// Local-network mode: the signalling server inside this process.
#include <fmt/format.h>

#include "qor-app/laco/estado_do_laco.hpp"
#include "qor-signal/servidor_embutido.hpp"

namespace qor::app::laco {

boost::asio::awaitable<std::optional<std::string>> Laco::subir_rede_local(std::uint16_t porta) {
  std::uint16_t ligada = 0;
  // A server this process already runs on that port is the one to use
  // again (after Desconectar, to come back under another ID): binding anew
  // could only fail.
  auto ja = servidores_locais_.find(porta);
  if (porta != 0 && ja != servidores_locais_.end()) {
    ligada = ja->second;
  } else {
    auto escutando = co_await signal::escutar_embutido(porta);
    if (!escutando) {
      falha(fmt::format("não consegui subir a sinalização local na porta {}: {}", porta, escutando.error().texto()));
      co_return std::nullopt;
    }
    ligada = escutando->porta;
    servidores_locais_[ligada] = ligada;
  }
  auto endereco = signal::descobrir_ipv4_local(ligada);
  std::optional<std::string> para_os_outros;
  if (endereco) para_os_outros = fmt::format("ws://{}", endereco->para_texto());
  emitir(evento_da_janela::RedeLocalNoAr{std::move(para_os_outros)});
  co_return fmt::format("ws://127.0.0.1:{}", ligada);
}

}  // namespace qor::app::laco
