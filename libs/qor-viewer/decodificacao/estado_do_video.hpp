#pragma once
// The video task's state: the decoder that matches the host's codec and
// picture size, the keyframe requests, the pictures for the tab, the PPM
// files, the statistics and the two diagnostic modes (measurement of
// arrivals, decoder self-test).
//
// Per frame the task calls `trocar_decoder` and then `processar_quadro`,
// whose answer says whether to ask the host for a keyframe now. The decoder
// is either waiting for its first picture (`sem_imagem`: only keyframes are
// decoded, requests at most once a second) or producing pictures. A decoder
// is replaced on a codec change and on a keyframe whose SPS gives a size
// other than the last one read (the first such keyframe always replaces it).
//
// Used from one task at a time; decoding is synchronous, so the runtime that
// runs it needs at least two threads for the network to go on during a
// 1080p decode. Moved into the task and back out with it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-proto/sinalizacao_tipos.hpp"
#include "qor-video/decodificador/decodificador.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

struct OpcoesDoVideo {
  // The loop ends once this many frames have been received.
  std::optional<std::uint64_t> parar_apos;
  // Folder of the PPM files.
  std::filesystem::path saida;
  // How many decoded pictures to save as "quadro-NNNN.ppm" (0: none).
  std::uint64_t salvar_quadros = 0;
};

// One decoded picture for the tab.
struct ImagemParaTela {
  std::vector<std::uint8_t> rgba;  // largura × altura × 4, R, G, B, 255
  // The encoded frame's size on the first picture decoded from it, 0 on the
  // others from the same frame.
  std::uint64_t bytes = 0;
  std::uint32_t largura = 0;
  std::uint32_t altura = 0;
  std::uint32_t carimbo = 0;  // the frame's 90 kHz timestamp
};

struct EstatisticasDeVideo {
  std::chrono::steady_clock::time_point criado;
  std::optional<std::chrono::steady_clock::duration> ate_primeiro_quadro;
  std::uint64_t recebidos = 0;
  std::uint64_t decodificados = 0;
  std::uint64_t chaves = 0;
  std::uint64_t com_erro = 0;  // frames the decoder rejected
  std::uint64_t bytes = 0;     // encoded bytes received
  std::uint64_t salvos = 0;    // PPM files written
  std::optional<video::Dimensoes> ultima_resolucao;
};

using FabricaDeDecoder = std::function<std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer>(
    proto::CodecKind, std::uint32_t, std::uint32_t)>;
using Relogio = std::function<std::chrono::steady_clock::time_point()>;

// Frames kept for the decoder self-test.
inline constexpr std::size_t kQuadrosDaProva = 150;
// "quadro RECEBIDO" lines per state.
inline constexpr std::uint64_t kRegistrosDeChegada = 300;
// Measurement lines every this many arrivals.
inline constexpr std::uint64_t kChegadasPorMedicao = 200;
inline constexpr std::chrono::seconds kIntervaloEntrePedidos{1};
// Without QOR_PROVAR_DECODER the self-test waits for this many decoded frames.
inline constexpr std::uint64_t kEntreguesAntesDaProva = 300;

class EstadoDoVideo {
 public:
  // Without a decoder in measurement mode; else a decoder for the first
  // decodable codec at 1280 × 720, or CodecNaoDecodificavel ("nenhum",
  // "nenhum codec") when nothing is decodable.
  static std::expected<EstadoDoVideo, ErroDoViewer> novo(OpcoesDoVideo opcoes, FabricaDeDecoder fabrica = {},
                                                        Relogio relogio = {});

  EstadoDoVideo(EstadoDoVideo&&) noexcept = default;
  EstadoDoVideo& operator=(EstadoDoVideo&&) noexcept = default;

  // Pictures are offered without waiting: a full or closed channel drops
  // them. Replaces any earlier channel.
  void definir_saida_de_imagens(Remetente<ImagemParaTela> saida);
  // Replaces the decoder when the frame's codec is another decodable one;
  // CodecNaoDecodificavel when it is not decodable.
  std::expected<void, ErroDoViewer> trocar_decoder(proto::CodecKind codec);
  // True: ask the host for a keyframe now.
  bool processar_quadro(std::span<const std::uint8_t> quadro, bool chave, std::uint32_t carimbo);

  const EstatisticasDeVideo& estatisticas() const { return estatisticas_; }
  const OpcoesDoVideo& opcoes() const { return opcoes_; }
  bool prova_feita() const { return prova_feita_; }

 private:
  EstadoDoVideo(OpcoesDoVideo opcoes, FabricaDeDecoder fabrica, Relogio relogio);

  bool medir_chegada();
  bool pedir_com_limite();
  void guardar_para_prova(std::span<const std::uint8_t> quadro);
  void recriar_pelo_sps(std::span<const std::uint8_t> quadro);
  void entregar(video::QuadroDecodificado& imagem, std::uint64_t bytes, std::uint32_t carimbo);

  OpcoesDoVideo opcoes_;
  FabricaDeDecoder fabrica_;
  Relogio relogio_;
  std::vector<std::vector<std::uint8_t>> guardados_;
  bool prova_feita_ = false;
  std::vector<double> intervalos_;
  EstatisticasDeVideo estatisticas_;
  std::optional<std::chrono::steady_clock::time_point> ultimo_pedido_;
  std::optional<std::chrono::steady_clock::time_point> ultima_chegada_;
  std::unique_ptr<video::Decodificador> decoder_;
  std::uint64_t registros_de_chegada_ = 0;
  std::optional<Remetente<ImagemParaTela>> saida_de_imagens_;
  std::uint64_t entregues_ = 0;
  std::uint64_t imagens_ = 0;
  std::optional<video::Dimensoes> geometria_do_sps_;
  bool esperando_registrado_ = false;
};

}  // namespace qor::viewer
