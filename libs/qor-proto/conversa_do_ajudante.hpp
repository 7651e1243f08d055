#pragma once
// The opening of a conversation on the helper pipe, as each end judges it.
//
// Helper: the first frame of a new client decides whether it is served.
//   not a JSON frame, or JSON that is no Pedido -> end, no answer
//   a request other than Apresentar             -> Erro, end
//   Apresentar with another version             -> Erro, end
//   Apresentar with our version                 -> Apresentado, serve
// Window: one event answers Apresentar, one answers IniciarVideo; anything
// else fails the handshake with a text that shows what came.
#include <expected>
#include <optional>
#include <string>

#include "qor-json/erro.hpp"
#include "qor-proto/evento.hpp"
#include "qor-proto/moldura.hpp"
#include "qor-proto/pedido.hpp"

namespace qor::proto {

inline constexpr std::string_view kPrimeiroPedidoNaoApresentar = "o primeiro pedido tem de ser Apresentar";

struct AberturaDoAjudante {
  std::optional<Evento> resposta;  // written before anything else, when there is one
  bool servir = false;             // false: end the service of this client after the answer
};

// `como_system`: whether the helper's process runs as LocalSystem, checked
// anew for every client.
AberturaDoAjudante abrir_conversa(const Moldura& primeira, bool como_system);
AberturaDoAjudante abrir_conversa(const Pedido& primeiro, bool como_system);

// "versão do canal não bate: a janela fala 2, o ajudante fala 1. ..."
std::string texto_de_versao_diferente(std::uint32_t da_janela);

// The window's reading of the answer to Apresentar: the helper's `como_system`,
// or the handshake's failure text.
std::expected<bool, std::string> resposta_a_apresentar(const json::Resultado<Evento>& lido);
// The answer to IniciarVideo: the codec and the captured screen, or the
// failure text.
std::expected<Evento::VideoIniciado, std::string> resposta_a_iniciar_video(const json::Resultado<Evento>& lido);

}  // namespace qor::proto
