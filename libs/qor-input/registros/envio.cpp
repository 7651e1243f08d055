#include "qor-input/registros/envio.hpp"

#include <fmt/format.h>

#include "qor-base/log.hpp"
#include "qor-base/texto.hpp"

namespace qor::input {

namespace {

constexpr std::string_view kAlvo = "qor_input::windows::nativo";
constexpr auto kIntervaloDeAnexo = std::chrono::milliseconds(250);

// The debug form of an optional name: None, or Some("nome").
std::string forma_de_depuracao(const std::optional<std::string>& nome) {
  return nome ? "Some(" + entre_aspas(*nome) + ")" : "None";
}

}  // namespace

EnvioDeEntrada::EnvioDeEntrada(EnviadorDeRegistros& enviador, RelogioMonotonico relogio)
    : enviador_(enviador), relogio_(std::move(relogio)) {}

ResultadoDeEntrada EnvioDeEntrada::enviar_input(std::span<const Registro> registros) {
  if (registros.empty()) return {};
  auto agora = relogio_();
  if (!ultima_tentativa_de_anexar_ || agora - *ultima_tentativa_de_anexar_ >= kIntervaloDeAnexo) {
    ultima_tentativa_de_anexar_ = agora;
    auto anexo = enviador_.anexar();
    if (!anexo) {
      if (!anexo_falhando_)
        QOR_LOG_WARN(kAlvo,
                     "não consegui anexar ao desktop de entrada; a injeção NÃO chega nele (o desktop seguro exige o "
                     "serviço rodando como SYSTEM)",
                     log::campo("motivo", anexo.error()),
                     log::campo_bruto("atual", forma_de_depuracao(enviador_.nome_do_desktop_da_thread())),
                     log::campo_bruto("entrada", forma_de_depuracao(enviador_.nome_do_desktop_de_entrada())));
      anexo_falhando_ = true;
    } else {
      if (anexo_falhando_)
        QOR_LOG_INFO(kAlvo, "injeção voltou a alcançar o desktop de entrada",
                     log::campo_bruto("desktop", forma_de_depuracao(enviador_.nome_do_desktop_da_thread())));
      anexo_falhando_ = false;
    }
  }
  // Batches are bounded by the control message that carried them, far below
  // 2^32 records.
  auto pedidos = static_cast<std::uint32_t>(registros.size());
  auto entrega = enviador_.enviar(registros);
  if (entrega.aceitos == pedidos) return {};
  if (enviador_.anexar()) {
    entrega = enviador_.enviar(registros);
    if (entrega.aceitos == pedidos) return {};
  }
  return std::unexpected(erro::FalhaNaInjecao{fmt::format(
      "SendInput aceitou {} de {} eventos (erro {}); processo sem privilégio para injetar na janela em foco?",
      entrega.aceitos, pedidos, entrega.erro)});
}

}  // namespace qor::input
