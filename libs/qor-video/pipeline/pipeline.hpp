#pragma once
// The encode pipeline around one encoder, owned by the capture thread:
// change detection against the last encoded picture, pacing, keyframe
// rules, the encode-cost estimate and the bitrate controller. Instants are
// arguments; nothing here reads a clock or sleeps.
//
// What one call to codificar_quadro does with a picture:
//   - unchanged and no keyframe forced: skipped while `tela_exata`; else
//     refreshed (encoded again) at most 3 times, 100 ms apart, after the
//     last encoded change, then skipped until something changes;
//   - sooner than the pacing interval after the previous encode: skipped,
//     telling whether it differed (a change skipped here is still a change
//     at the next call, which compares with the last encoded picture);
//   - otherwise encoded, as a keyframe when forced (`forcar_keyframe`,
//     cleared by the encode), for the first picture, or when
//     `intervalo_de_keyframe` has passed since the last one.
// A forced keyframe is encoded on an exact still screen too: the viewer
// that asked for it has no picture to keep.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "qor-capture/quadro.hpp"
#include "qor-video/codificador/codificador.hpp"
#include "qor-video/pipeline/controlador_de_taxa.hpp"
#include "qor-video/pipeline/relatorio_de_rede.hpp"
#include "qor-video/pipeline/ultima_imagem.hpp"

namespace qor::video {

struct ConfigDoPipeline {
  std::chrono::nanoseconds intervalo_de_keyframe = std::chrono::seconds(20);
  std::uint32_t fps = 30;  // 0 is taken as 1
  std::uint32_t min_kbps = 200;
  std::uint32_t max_kbps = 5000;
  std::uint32_t inicial_kbps = 5000;
};

// Nothing encoded; `mudou` tells whether the picture differed from the last
// encoded one.
struct QuadroPulado {
  bool mudou = false;
};
using SaidaDoPipeline = std::variant<QuadroPulado, std::vector<QuadroCodificado>>;

class Pipeline {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  // Applies the initial rate to the encoder; a refusal is logged, not fatal.
  static Pipeline novo(std::unique_ptr<Codificador> codificador, const ConfigDoPipeline& config);

  // The next encode is a keyframe; the encode clears it.
  bool forcar_keyframe = false;
  // Set and cleared by the capture loop once the viewer's picture is exact.
  bool tela_exata = false;
  // Set by codificar_quadro when the mean encode cost has stayed above the
  // frame interval for 3 s: the target then, at least 300.
  std::optional<std::uint32_t> teto_da_maquina_kbps;

  // A Quadro without pixels in memory, or of another size than the
  // encoder's, is a conversion error.
  std::expected<SaidaDoPipeline, ErroVideo> codificar_quadro(const capture::Quadro& quadro, Instante agora);
  // The same for pixels that are not in a Quadro.
  std::expected<SaidaDoPipeline, ErroVideo> codificar_imagem(const ImagemBgra& imagem, Instante agora);

  void definir_teto_de_bitrate(std::uint32_t kbps);
  void definir_teto_da_tela(std::uint32_t kbps);
  // 0: no ceiling.
  void definir_teto_de_quadros(std::uint32_t fps);
  std::expected<void, ErroVideo> partir_do_teto();
  void recuperar_perda(Instante agora);
  std::expected<void, ErroVideo> aplicar_feedback(const RelatorioDeRede& relatorio, Instante agora);
  void registrar_custo(std::chrono::nanoseconds duracao);

  proto::CodecKind codec() const { return codificador_->codec(); }
  std::uint32_t alvo_atual_kbps() const { return taxa_.alvo(); }

 private:
  Pipeline(std::unique_ptr<Codificador> codificador, const ConfigDoPipeline& config);
  void recalcular_ritmo();
  // Tells the encoder when the ceilings moved the target away from `antes`.
  void aplicar_tetos(std::uint32_t antes);
  std::expected<void, ErroVideo> vigiar_custo(Instante agora);

  std::unique_ptr<Codificador> codificador_;
  ControladorDeTaxa taxa_;
  UltimaImagem ultima_;
  std::chrono::nanoseconds intervalo_de_keyframe_;
  std::chrono::nanoseconds intervalo_minimo_;
  std::chrono::nanoseconds intervalo_do_teto_{0};
  std::chrono::nanoseconds ritmo_;
  double custo_medio_s_ = 0;
  std::optional<Instante> custo_alto_desde_;
  std::optional<Instante> ultima_codificacao_;
  std::optional<Instante> ultimo_keyframe_;
  int renovacoes_ = 0;
  std::uint64_t relatorios_ = 0;
};

}  // namespace qor::video
