#include "qor-proto/conversa_do_ajudante.hpp"

#include <fmt/format.h>

#include "qor-proto/depuracao.hpp"

namespace qor::proto {
namespace {

AberturaDoAjudante recusar(std::string mensagem) { return {Evento{Evento::Erro{std::move(mensagem)}}, false}; }

// What fails a handshake step: the reader's error, the helper's own Erro
// (its text as it stands), or an event that answers something else.
template <class Esperado>
std::expected<Esperado, std::string> esperar(const json::Resultado<Evento>& lido, std::string_view fora_de_hora) {
  if (!lido) return std::unexpected(fmt::format("o ajudante falou o que eu não entendi: {}", lido.error().texto()));
  if (const auto* e = std::get_if<Esperado>(&lido->v)) return *e;
  if (const auto* erro = std::get_if<Evento::Erro>(&lido->v)) return std::unexpected(erro->mensagem);
  return std::unexpected(fmt::format(fmt::runtime(fora_de_hora), depuracao(*lido)));
}

}  // namespace

std::string texto_de_versao_diferente(std::uint32_t da_janela) {
  return fmt::format(
      "versão do canal não bate: a janela fala {}, o ajudante fala {}. Reinicie o serviço do Qor Bridge para ele "
      "pegar o binário novo.",
      da_janela, kVersaoDoCanal);
}

AberturaDoAjudante abrir_conversa(const Pedido& primeiro, bool como_system) {
  const auto* apresentar = std::get_if<Pedido::Apresentar>(&primeiro.v);
  if (!apresentar) return recusar(std::string(kPrimeiroPedidoNaoApresentar));
  if (apresentar->versao != kVersaoDoCanal) return recusar(texto_de_versao_diferente(apresentar->versao));
  return {Evento{Evento::Apresentado{kVersaoDoCanal, como_system}}, true};
}

AberturaDoAjudante abrir_conversa(const Moldura& primeira, bool como_system) {
  const auto* json = std::get_if<Moldura::Json>(&primeira.v);
  if (!json) return {};
  auto pedido = pedido_da_moldura(json->bytes);
  if (!pedido) return {};
  return abrir_conversa(*pedido, como_system);
}

std::expected<bool, std::string> resposta_a_apresentar(const json::Resultado<Evento>& lido) {
  auto a = QOR_TRY(esperar<Evento::Apresentado>(lido, "o ajudante respondeu fora de hora: {}"));
  return a.como_system;
}

std::expected<Evento::VideoIniciado, std::string> resposta_a_iniciar_video(const json::Resultado<Evento>& lido) {
  return esperar<Evento::VideoIniciado>(lido, "o ajudante não abriu o vídeo: {}");
}

}  // namespace qor::proto
