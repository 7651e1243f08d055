#include "qor-json/membros.hpp"

namespace qor::json {

Resultado<bool> Membros::proximo() {
  if (retido()) {
    if (comecou_) ++indice_;
    comecou_ = true;
    if (indice_ >= retidos_.size()) return false;
    chave_ = retidos_[indice_].chave;
    return true;
  }
  auto ha = comecou_ ? leitor_->proximo_membro() : leitor_->primeiro_membro();
  comecou_ = true;
  if (!ha || !*ha) return ha;
  auto chave = leitor_->ler_chave(buffer_);
  if (!chave) return std::unexpected(std::move(chave).error());
  chave_ = *chave;
  // ler_chave has consumed the colon too; faults about the key point just
  // after its closing quote.
  pos_apos_chave_ = leitor_->posicao();
  return true;
}

Leitor& Membros::valor() {
  if (!retido()) return *leitor_;
  sub_.emplace(retidos_[indice_].bruto, true);
  return *sub_;
}

Resultado<std::string_view> Membros::reter() {
  if (retido()) return retidos_[indice_].bruto;
  return leitor_->pular(true);
}

Resultado<void> Membros::pular() {
  if (retido()) return {};
  auto r = leitor_->pular(false);
  if (!r) return std::unexpected(std::move(r).error());
  return {};
}

Erro Membros::erro(TipoDeErro tipo, std::string mensagem) const {
  if (retido()) return Erro{tipo, std::move(mensagem), std::nullopt};
  return leitor_->erro(tipo, std::move(mensagem));
}

Erro Membros::erro_na_chave(TipoDeErro tipo, std::string mensagem) const {
  if (retido()) return Erro{tipo, std::move(mensagem), std::nullopt};
  auto pos = pos_apos_chave_;
  // Step back over the colon and whitespace to the closing quote.
  auto entrada = leitor_->entrada();
  while (pos > 0 && entrada[pos - 1] != '"') --pos;
  return leitor_->erro_em(tipo, std::move(mensagem), pos);
}

Resultado<bool> Elementos::proximo() {
  if (retido()) {
    if (comecou_) ++indice_;
    comecou_ = true;
    return indice_ < retidos_.size();
  }
  auto ha = comecou_ ? leitor_->proximo_elemento() : leitor_->primeiro_elemento();
  comecou_ = true;
  return ha;
}

Leitor& Elementos::valor() {
  if (!retido()) return *leitor_;
  sub_.emplace(retidos_[indice_], true);
  return *sub_;
}

Resultado<std::string_view> Elementos::reter() {
  if (retido()) return retidos_[indice_];
  return leitor_->pular(true);
}

Resultado<std::size_t> Elementos::contar_resto() {
  if (retido()) return retidos_.size() - std::min(retidos_.size(), indice_);
  auto atual = leitor_->pular(false);
  if (!atual) return std::unexpected(std::move(atual).error());
  std::size_t n = 1;
  for (;;) {
    auto ha = leitor_->proximo_elemento();
    if (!ha) return std::unexpected(std::move(ha).error());
    if (!*ha) return n;
    auto r = leitor_->pular(false);
    if (!r) return std::unexpected(std::move(r).error());
    ++n;
  }
}

Erro Elementos::erro(TipoDeErro tipo, std::string mensagem) const {
  if (retido()) return Erro{tipo, std::move(mensagem), std::nullopt};
  return leitor_->erro(tipo, std::move(mensagem));
}

}  // namespace qor::json
