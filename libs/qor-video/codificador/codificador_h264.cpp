/*
 * Turns BGRA frames into Annex B H.264 access units with libx264. The factory at the end checks
 * the configuration, fills one x264_param_t, opens the encoder and hands it to an adapter object
 * that owns it from then on. Each encode call converts the frame into one reused I420 picture,
 * submits it and copies the output into memory of its own. The rate fields are written by one
 * helper, both when the encoder opens and when the bitrate changes later.
 */
#include "qor-video/codificador/codificador_h264.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <x264.h>

#include "qor-base/erro.hpp"
#include "qor-base/log.hpp"
#include "qor-video/codificador/bgra_para_i420.hpp"

namespace qor::video {
namespace {

constexpr std::string_view kAlvo = "qor_video::x264";

// x264's levels grow with verbosity, so an error has a low number and the test below is `<=`. A
// message longer than 511 characters is cut but still terminated.
void registrar_do_x264(void*, int nivel, const char* formato, va_list argumentos) {
  char linha[512];
  std::vsnprintf(linha, sizeof linha, formato, argumentos);
  std::string_view texto(linha);
  while (!texto.empty() && texto.back() == '\n') texto.remove_suffix(1);
  if (nivel <= X264_LOG_ERROR)
    QOR_LOG_WARN(kAlvo, "o x264 reclamou", log::campo("mensagem", texto));
  else
    QOR_LOG_DEBUG(kAlvo, "mensagem do x264", log::campo("mensagem", texto));
}

// Half a second of the rate: room for a keyframe of a desktop without
// letting the deltas after it queue up for long.
int buffer_do_vbv(std::uint32_t kbps) { return static_cast<int>(std::max<std::uint32_t>(kbps / 2, 1)); }

// Peak equals average, so the buffer alone absorbs bursts: 5000 kbps gives a 2500 kbit buffer. At
// 1 kbps the halving gives 0, which would switch the VBV off, hence the floor of 1.
void aplicar_taxa(x264_param_t& p, std::uint32_t kbps) {
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = static_cast<int>(kbps);
  p.rc.i_vbv_max_bitrate = static_cast<int>(kbps);
  p.rc.i_vbv_buffer_size = buffer_do_vbv(kbps);
}

// Owns the x264 handle and the input planes, so it can't be copied: a second owner would free both
// again.
class CodificadorX264 final : public Codificador {
 public:
  CodificadorX264(x264_t* x264, Dimensoes dimensoes) : x264_(x264), dimensoes_(dimensoes) {
    x264_picture_init(&entrada_);
  }
  ~CodificadorX264() override {
    if (planos_alocados_) x264_picture_clean(&entrada_);
    x264_encoder_close(x264_);
  }
  CodificadorX264(const CodificadorX264&) = delete;
  CodificadorX264& operator=(const CodificadorX264&) = delete;

  // Must succeed before the first `codificar`, which writes straight into these planes.
  bool alocar_planos() {
    planos_alocados_ = x264_picture_alloc(&entrada_, X264_CSP_I420, static_cast<int>(dimensoes_.largura),
                                          static_cast<int>(dimensoes_.altura)) == 0;
    return planos_alocados_;
  }

  proto::CodecKind codec() const override { return proto::CodecKind::H264; }
  Dimensoes dimensoes() const override { return dimensoes_; }

  std::expected<std::vector<QuadroCodificado>, ErroVideo> codificar(const ImagemBgra& imagem, bool chave) override {
    // Checked before the conversion and before the index is taken, so a refused frame leaves no
    // gap in the numbering.
    QOR_TRY(conferir_imagem(imagem, dimensoes_));
    bgra_para_i420(imagem, PlanosI420{entrada_.img.plane[0], entrada_.img.i_stride[0], entrada_.img.plane[1],
                                      entrada_.img.i_stride[1], entrada_.img.plane[2], entrada_.img.i_stride[2]});
    // With the keyframe interval infinite and scene cuts off, AUTO yields a delta for every frame
    // but the stream's first.
    entrada_.i_type = chave ? X264_TYPE_IDR : X264_TYPE_AUTO;
    entrada_.i_pts = static_cast<std::int64_t>(proximo_indice_++);
    x264_nal_t* nals = nullptr;
    int n_nals = 0;
    x264_picture_t saida;
    const int bytes = x264_encoder_encode(x264_, &nals, &n_nals, &entrada_, &saida);
    if (bytes < 0) return std::unexpected(ErroVideo::codec("o x264 não codificou o quadro"));
    std::vector<QuadroCodificado> quadros;
    // Zero bytes means x264 gave nothing for this call; the caller then gets an empty vector, not
    // an error.
    if (bytes > 0) {
      // With Annex B the units of one frame lie back to back in x264's buffer.
      const std::uint8_t* inicio = nals[0].p_payload;
      // The payload memory belongs to x264 and is reused by the next encode call, so the bytes are
      // copied. `bytes` is the total over all the units, headers included.
      quadros.push_back(QuadroCodificado{std::vector<std::uint8_t>(inicio, inicio + bytes),
                                         static_cast<std::uint64_t>(saida.i_pts), saida.b_keyframe != 0});
    }
    return quadros;
  }

  std::expected<void, ErroVideo> definir_bitrate(std::uint32_t kbps) override {
    if (kbps == 0) return std::unexpected(ErroVideo::configuracao_invalida("bitrate zero"));
    x264_param_t p;
    // Starts from the encoder's current parameters, so the reconfig changes the rate fields and
    // nothing else.
    x264_encoder_parameters(x264_, &p);
    aplicar_taxa(p, kbps);
    if (x264_encoder_reconfig(x264_, &p) < 0)
      return std::unexpected(ErroVideo::codec(fmt::format("o x264 recusou o bitrate de {} kbps", kbps)));
    return {};
  }

  // x264 keeps no long-term reference we could point the next frame at.
  bool recuperar_pela_referencia_longa() override { return false; }

 private:
  x264_t* x264_;
  Dimensoes dimensoes_;
  x264_picture_t entrada_;
  bool planos_alocados_ = false;
  // Doubles as the pts: with a timebase of 1/fps, index 45 at 30 fps is 1.5 s.
  std::uint64_t proximo_indice_ = 0;
};

// `hardware_concurrency` may give 0 when it can't tell: 0 becomes 1, 2 stays 2, 16 becomes 4.
int threads_do_codificador() {
  const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min(4u, nucleos));
}

}  // namespace

std::expected<std::unique_ptr<Codificador>, ErroVideo> CodificadorH264::novo(const ConfigVideo& config) {
  QOR_TRY(config.validar());
  if (config.somente_hardware)
    return std::unexpected(ErroVideo::codec("nenhum codificador H.264 por hardware nesta máquina"));

  x264_param_t p;
  // The preset fills the whole structure, so it has to come before every setting below.
  if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0)
    return std::unexpected(ErroVideo::codec("o x264 não aceitou o preset ultrafast/zerolatency"));
  p.pf_log = registrar_do_x264;
  p.i_log_level = X264_LOG_WARNING;
  p.i_threads = threads_do_codificador();
  // The threads share out the slices of one frame instead of working on several frames, which
  // would add delay.
  p.b_sliced_threads = 1;
  p.i_width = static_cast<int>(config.largura);
  p.i_height = static_cast<int>(config.altura);
  p.i_csp = X264_CSP_I420;
  p.i_fps_num = config.fps;
  p.i_fps_den = 1;
  p.i_timebase_num = 1;
  p.i_timebase_den = config.fps;
  p.b_vfr_input = 0;
  p.b_annexb = 1;
  p.b_repeat_headers = 1;
  p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
  p.i_keyint_min = 1;
  p.i_scenecut_threshold = 0;
  p.b_intra_refresh = 0;
  // BT.601 ("smpte170m") limited range, the matrix of the conversion above.
  p.vui.i_colorprim = 6;
  p.vui.i_transfer = 6;
  p.vui.i_colmatrix = 6;
  p.vui.b_fullrange = 0;
  aplicar_taxa(p, config.bitrate_kbps);
  // Applied last, because it limits the settings already made to what the profile allows.
  if (x264_param_apply_profile(&p, "baseline") < 0)
    return std::unexpected(ErroVideo::codec("o x264 não aceitou o perfil baseline"));

  x264_t* x264 = x264_encoder_open(&p);
  if (x264 == nullptr)
    return std::unexpected(
        ErroVideo::codec(fmt::format("o x264 não abriu um codificador de {}x{}", config.largura, config.altura)));
  // From here the adapter closes the encoder, also when the plane allocation below fails.
  auto codificador = std::make_unique<CodificadorX264>(x264, Dimensoes{config.largura, config.altura});
  if (!codificador->alocar_planos()) return std::unexpected(ErroVideo::codec("sem memória para os planos do quadro"));
  return codificador;
}

}  // namespace qor::video
