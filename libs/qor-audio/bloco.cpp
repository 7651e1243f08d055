#include "qor-audio/bloco.hpp"

#include <chrono>
#include <thread>

#include "qor-audio/resample.hpp"
#include "qor-base/log.hpp"

namespace qor::audio {
namespace {

constexpr auto kAlvo = "qor_audio::bloco";
constexpr auto kPrazo = std::chrono::milliseconds(200);
constexpr auto kIntervalo = std::chrono::milliseconds(1);

std::vector<std::int16_t> para_estereo(std::vector<std::int16_t> bloco, std::size_t n) {
  if (n == 2) return bloco;
  std::vector<std::int16_t> r;
  if (n == 1) {
    r.reserve(bloco.size() * 2);
    for (auto s : bloco) {
      r.push_back(s);
      r.push_back(s);
    }
    return r;
  }
  const std::size_t quadros = bloco.size() / n;
  r.reserve(quadros * 2);
  for (std::size_t q = 0; q < quadros; ++q) {
    r.push_back(bloco[q * n]);
    r.push_back(bloco[q * n + 1]);
  }
  return r;
}

}  // namespace

std::atomic<std::uint64_t>& contador_de_blocos_com_silencio() {
  static std::atomic<std::uint64_t> contador{0};
  return contador;
}

BlocoAudio montar_bloco(FilaDeAmostras& fila, std::uint32_t taxa, std::uint16_t canais) {
  const std::size_t n = canais == 0 ? 1 : canais;
  const std::size_t querido = n * (taxa / 50);
  std::vector<std::int16_t> bloco;
  bloco.reserve(querido);
  const auto prazo = std::chrono::steady_clock::now() + kPrazo;
  for (;;) {
    {
      auto f = fila.travar();
      while (bloco.size() < querido && !f.vazia()) bloco.push_back(f.retirar());
    }
    if (bloco.size() >= querido || std::chrono::steady_clock::now() >= prazo) break;
    std::this_thread::sleep_for(kIntervalo);
  }
  if (const std::size_t faltando = querido - bloco.size(); faltando > 0) {
    const std::uint64_t c = contador_de_blocos_com_silencio().fetch_add(1) + 1;
    if (c < 4 || c % 200 == 0)
      QOR_LOG_WARN(kAlvo, "a fonte de áudio não entregou um bloco inteiro a tempo",
                   log::campo("blocos_completados_com_silencio", c), log::campo("amostras_faltando", faltando),
                   log::campo("de", querido));
    bloco.resize(querido, 0);
  }
  auto amostras = reamostrar(para_estereo(std::move(bloco), n), 2, taxa, kTaxaDoBloco);
  amostras.resize(kAmostrasDoBloco, 0);
  return BlocoAudio{std::move(amostras), kTaxaDoBloco, kCanaisDoBloco};
}

}  // namespace qor::audio
