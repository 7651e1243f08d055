/*
 * Turns viewer errors into the Portuguese sentences shown to the user. The text is chosen by
 * visiting the variant with one lambda per alternative; errors from other modules supply their own
 * wording, and the two timeouts format their wait through the duration helper. Nothing here keeps
 * state, so the same error gives the same text each time.
 */
#include "qor-viewer/erro_do_viewer.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace qor::viewer {

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks the lambda by the
// alternative's type.
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};

}  // namespace

std::string texto_da_duracao(std::chrono::nanoseconds d) {
  struct Unidade {
    std::uint64_t ns;
    int digitos;
    const char* nome;
  };
  static constexpr std::array<Unidade, 3> unidades{{{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}}};
  // A negative duration is clamped to zero and comes out as "0ns".
  auto n = static_cast<std::uint64_t>(d.count() < 0 ? 0 : d.count());
  for (const auto& u : unidades) {
    if (n < u.ns) continue;
    // Padding to the unit's width keeps the leading zeros: 1000000001 ns leaves remainder 1,
    // written "000000001", giving "1.000000001s". For 1500 ms, "500000000" is trimmed to "5",
    // giving "1.5s".
    auto fracao = fmt::format("{:0{}}", n % u.ns, u.digitos);
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
    if (fracao.empty()) return fmt::format("{}{}", n / u.ns, u.nome);
    return fmt::format("{}.{}{}", n / u.ns, fracao, u.nome);
  }
  // Reached below 1000 ns, where no fraction is possible.
  return fmt::format("{}ns", n);
}

ErroDoViewer ErroDoViewer::io(const std::filesystem::path& caminho, std::error_code ec) {
  // Only the number is passed on; the category of ec is dropped, so it must hold an errno value.
  return erro_do_viewer::Io{caminho.string(), files::ErroDeES::do_sistema(ec.value())};
}

std::string ErroDoViewer::texto() const {
  using namespace erro_do_viewer;
  // There is no catch-all lambda, so a new alternative that none of these accepts fails to
  // compile.
  return std::visit(
      Visitante{
          [](const IdInvalido& e) { return fmt::format("ID do host inválido: {}", e.erro.texto()); },
          [](const Recusada&) { return std::string("o host recusou a conexão"); },
          [](const SemResposta& e) {
            return fmt::format("o host não respondeu ao pedido de conexão em {}", texto_da_duracao(e.espera));
          },
          [](const SinalizacaoCaiu&) { return std::string("a sinalização caiu antes de o canal direto subir"); },
          [](const Outro& e) { return e.texto; },
          [](const SemVideo& e) {
            return fmt::format("nenhum quadro de vídeo chegou em {}", texto_da_duracao(e.espera));
          },
          [](const CodecNaoDecodificavel& e) {
            return fmt::format("o host está transmitindo em {}, e este viewer decodifica {}. Use um host que produza {}",
                               e.codec, e.lista, e.lista);
          },
          [](const transport::ErroDeTransporte& e) { return e.texto(); },
          [](const video::ErroVideo& e) { return e.texto(); },
          [](const files::ErroTransferencia& e) { return e.texto(); },
          [](const QuadroInconsistente& e) { return fmt::format("quadro decodificado inconsistente: {}", e.texto); },
          [](const ControleInvalido& e) {
            return fmt::format("mensagem de controle inválida vinda do host: {}", e.texto);
          },
          [](const Io& e) { return fmt::format("erro de E/S em {}: {}", e.caminho, e.erro.texto()); },
      },
      v_);
}

}  // namespace qor::viewer
