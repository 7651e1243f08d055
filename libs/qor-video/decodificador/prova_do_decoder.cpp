/*
 * Runs the same units through one fresh decoder per row of a table of option sets, counting
 * pictures and failures apart for each row, and logs a line per row. A row whose decoder does not
 * open is logged with its error and the loop moves on, so one refusal does not hide the other
 * results.
 */
#include "qor-video/decodificador/prova_do_decoder.hpp"

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "qor-base/log.hpp"
#include "qor-video/decodificador/contexto_h264.hpp"

namespace qor::video {
namespace {

constexpr std::string_view kAlvo = "qor_video::decoder";

struct Variante {
  std::string_view nome;
  OpcoesDoDecoder opcoes;
};

constexpr Variante kVariantes[] = {
    {"atraso baixo, threads de fatia (o do viewer)", {.atraso_baixo = true, .threads_de_quadro = false}},
    {"threads de quadro", {.atraso_baixo = false, .threads_de_quadro = true}},
    {"saída corrompida à mostra", {.atraso_baixo = true, .saida_corrompida = true}},
    {"um thread só", {.atraso_baixo = true, .threads = 1}},
};

}  // namespace

void provar_decoder(std::span<const std::vector<std::uint8_t>> unidades, std::uint32_t largura, std::uint32_t altura) {
  for (const Variante& variante : kVariantes) {
    auto contexto = ContextoH264::abrir(variante.opcoes, Dimensoes{largura, altura});
    if (!contexto) {
      QOR_LOG_INFO(kAlvo, "PROVA DO DECODER: não abriu", log::campo("opcoes", variante.nome),
                   log::campo("erro", contexto.error()));
      continue;
    }
    std::uint64_t imagens = 0;
    std::uint64_t erros = 0;
    // Keeps its default value when no picture comes out; otherwise the last picture's size wins.
    Dimensoes ultima;
    // Shared by decoding and draining. It returns no error of its own, so what `erros` counts
    // comes from the decoder calls.
    auto contar = [&](const AVFrame& quadro) -> std::expected<void, ErroVideo> {
      ++imagens;
      ultima = Dimensoes{static_cast<std::uint32_t>(quadro.width), static_cast<std::uint32_t>(quadro.height)};
      return {};
    };
    // A failed unit is counted and the next one still goes in.
    for (const auto& unidade : unidades)
      if (!contexto->decodificar(unidade, contar)) ++erros;
    // Pictures the decoder held back, as frame threads do, come out only here.
    if (!contexto->esvaziar(contar)) ++erros;
    QOR_LOG_INFO(kAlvo, "PROVA DO DECODER: o que cada ajuste produziu", log::campo("opcoes", variante.nome),
                 log::campo("unidades", unidades.size()), log::campo("imagens", imagens), log::campo("erros", erros),
                 log::campo("largura", ultima.largura), log::campo("altura", ultima.altura));
  }
}

}  // namespace qor::video
