#pragma once
// An encoder for the code above the seam (pipeline, capture loop, helper):
// it checks pictures as the real one does, answers each with one small
// Annex B-looking unit, and records what it was asked, in a record the test
// keeps after handing the encoder over. The record may be read from another
// thread while the encoder runs.
#include <memory>
#include <mutex>
#include <vector>

#include "qor-video/codificador/codificador.hpp"

namespace qor::video {

class RegistroDoCodificadorFalso {
 public:
  // Every bitrate the encoder accepted or refused, in call order.
  std::vector<std::uint32_t> bitrates() const;
  // For every picture encoded, whether a keyframe was asked.
  std::vector<bool> pedidos_de_chave() const;
  std::uint64_t pedidos_de_recuperacao() const;

  void recusar_bitrate(bool recusar);
  void recusar_codificacao(bool recusar);

 private:
  friend class CodificadorFalso;
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> bitrates_;
  std::vector<bool> chaves_;
  std::uint64_t recuperacoes_ = 0;
  bool recusar_bitrate_ = false;
  bool recusar_codificacao_ = false;
};

class CodificadorFalso final : public Codificador {
 public:
  explicit CodificadorFalso(Dimensoes dimensoes,
                            std::shared_ptr<RegistroDoCodificadorFalso> registro =
                                std::make_shared<RegistroDoCodificadorFalso>());

  const std::shared_ptr<RegistroDoCodificadorFalso>& registro() const { return registro_; }

  proto::CodecKind codec() const override { return proto::CodecKind::H264; }
  Dimensoes dimensoes() const override { return dimensoes_; }
  std::expected<std::vector<QuadroCodificado>, ErroVideo> codificar(const ImagemBgra& imagem, bool chave) override;
  std::expected<void, ErroVideo> definir_bitrate(std::uint32_t kbps) override;
  // Refused, like x264's.
  bool recuperar_pela_referencia_longa() override;

 private:
  Dimensoes dimensoes_;
  std::shared_ptr<RegistroDoCodificadorFalso> registro_;
  std::uint64_t proximo_indice_ = 0;
};

}  // namespace qor::video
