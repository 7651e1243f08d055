/*
 * Implements the fake encoder and the record it shares with a test. The encoder writes each
 * request into the record and reads the refusal switches from it, so a test can make calls fail
 * while it runs. Each access to the record's fields takes its mutex, and the getters return copies
 * that later calls do not change.
 */
#include "qor-video/codificador/codificador_falso.hpp"

#include "qor-base/erro.hpp"

namespace qor::video {

std::vector<std::uint32_t> RegistroDoCodificadorFalso::bitrates() const {
  std::lock_guard trava(mutex_);
  return bitrates_;
}
std::vector<bool> RegistroDoCodificadorFalso::pedidos_de_chave() const {
  std::lock_guard trava(mutex_);
  return chaves_;
}
std::uint64_t RegistroDoCodificadorFalso::pedidos_de_recuperacao() const {
  std::lock_guard trava(mutex_);
  return recuperacoes_;
}
void RegistroDoCodificadorFalso::recusar_bitrate(bool recusar) {
  std::lock_guard trava(mutex_);
  recusar_bitrate_ = recusar;
}
void RegistroDoCodificadorFalso::recusar_codificacao(bool recusar) {
  std::lock_guard trava(mutex_);
  recusar_codificacao_ = recusar;
}

CodificadorFalso::CodificadorFalso(Dimensoes dimensoes, std::shared_ptr<RegistroDoCodificadorFalso> registro)
    : dimensoes_(dimensoes), registro_(std::move(registro)) {}

std::expected<std::vector<QuadroCodificado>, ErroVideo> CodificadorFalso::codificar(const ImagemBgra& imagem,
                                                                                  bool chave) {
  // Checked first, so a picture of the wrong shape leaves no trace in the record.
  QOR_TRY(conferir_imagem(imagem, dimensoes_));
  {
    std::lock_guard trava(registro_->mutex_);
    // A refusal comes before the request is recorded and before the index advances, so indices
    // stay consecutive over the frames produced.
    if (registro_->recusar_codificacao_) return std::unexpected(ErroVideo::codec("codificador falso recusou"));
    registro_->chaves_.push_back(chave);
  }
  // Belongs to the encoder, not the record, so it is used outside the lock. Only its low byte goes
  // into the data: frame 256 carries 0 there, while its index field still says 256.
  const std::uint64_t indice = proximo_indice_++;
  // A start code and a slice header byte: an IDR slice (5) or a non-IDR one (1).
  std::vector<std::uint8_t> dados{0, 0, 0, 1, static_cast<std::uint8_t>(chave ? 0x65 : 0x41),
                                  static_cast<std::uint8_t>(indice & 0xFF)};
  std::vector<QuadroCodificado> saida;
  saida.push_back(QuadroCodificado{std::move(dados), indice, chave});
  return saida;
}

std::expected<void, ErroVideo> CodificadorFalso::definir_bitrate(std::uint32_t kbps) {
  std::lock_guard trava(registro_->mutex_);
  // Recorded before the switch is read, so refused bitrates appear too.
  registro_->bitrates_.push_back(kbps);
  if (registro_->recusar_bitrate_) return std::unexpected(ErroVideo::codec("codificador falso recusou o bitrate"));
  return {};
}

// Counts the request and reports that it cannot be met, leaving the caller to fall back on a
// keyframe.
bool CodificadorFalso::recuperar_pela_referencia_longa() {
  std::lock_guard trava(registro_->mutex_);
  ++registro_->recuperacoes_;
  return false;
}

}  // namespace qor::video
