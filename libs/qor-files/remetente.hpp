#pragma once
// The sending end of one file transfer. It never touches the channel: the
// owner asks it for the next message (`proxima`) at the pace it chooses and
// hands it the receiver's answers (`ao_receber`). One task uses it at a time;
// it has no locking of its own. Dropping it closes the file; a cancellation
// by this side is the owner's: it sends Cancelamento { id, reason } itself
// and drops the sender.
//
// States (EstadoRemetente):
//   Ofertando --Aceite--> Enviando --proxima after the last block--> AguardandoConfirmacao
//   AguardandoConfirmacao --Concluida--> Concluida
//   Ofertando --Recusa--> Encerrada(Recusada)
//   Enviando --block read failure (an Erro goes out)--> Encerrada(Falhou)
//   any active --Cancelamento--> Encerrada(Cancelada)
//   any active --Erro, or a message that does not fit the state--> Encerrada(Falhou)
// The first three are the active states.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "qor-files/descritor.hpp"
#include "qor-files/erro.hpp"
#include "qor-files/fonte.hpp"
#include "qor-files/mensagem.hpp"
#include "qor-files/resumo.hpp"

namespace qor::files {

enum class MotivoEncerramento : std::uint8_t { Recusada, Cancelada, Falhou };

struct EstadoRemetente {
  enum class Tipo : std::uint8_t { Ofertando, Enviando, AguardandoConfirmacao, Concluida, Encerrada };
  Tipo tipo = Tipo::Ofertando;
  MotivoEncerramento motivo = MotivoEncerramento::Falhou;  // only for Encerrada

  bool ativo() const { return tipo <= Tipo::AguardandoConfirmacao; }
  std::string depuracao() const;  // "Enviando", "Encerrada(Falhou)"
  friend bool operator==(const EstadoRemetente& a, const EstadoRemetente& b) {
    return a.tipo == b.tipo && (a.tipo != Tipo::Encerrada || a.motivo == b.motivo);
  }
};

class Remetente {
 public:
  // A sender in Ofertando over any content, without mark. The offer never
  // carries a hash: the end always does.
  static Remetente novo(TransferId id, std::string nome, std::unique_ptr<FonteConteudo> fonte);

  // Opens `caminho` for reading without blocking and sends it under its last
  // component. FalhaAoLer when it cannot be opened or its metadata read, or
  // when it is not a regular file (kNaoEArquivoComum: a FIFO or a device
  // would block or never end); NomeRecusado when that name would be refused.
  static std::expected<Remetente, ErroTransferencia> de_arquivo(TransferId id, const std::filesystem::path& caminho);
  // The same over a descriptor the caller opened (and judged) itself, such
  // as the host's download; the path only names the file and shows in
  // errors, it is never opened again. The descriptor is the sender's from
  // here on, also on failure.
  static std::expected<Remetente, ErroTransferencia> de_descritor(TransferId id, Descritor arquivo,
                                                                  const std::filesystem::path& caminho);

  // Sent in the offer's `clipboard`; set it before building the offer.
  void definir_marca(std::optional<MarcaClipboard> marca) { marca_ = marca; }

  // Oferta { id, nome, tamanho, hash, clipboard }; as often as needed.
  Mensagem oferta() const;
  // The next block, then Fim with the hash of what was sent; nothing unless
  // Enviando (so nothing before Aceite). A read failure ends the send and
  // gives the Erro to send.
  std::optional<Mensagem> proxima();
  // Takes the receiver's answer. An error says why the send ended, or why the
  // message was not taken (another transfer's id, an answer after the end);
  // the sender has no message to send about it.
  std::expected<void, ErroTransferencia> ao_receber(const Mensagem& mensagem);

  const EstadoRemetente& estado() const { return estado_; }
  TransferId id() const { return id_; }
  const std::string& nome() const { return nome_; }
  std::uint64_t tamanho() const { return tamanho_; }
  std::uint64_t bytes_enviados() const { return bytes_enviados_; }
  const std::optional<MarcaClipboard>& marca() const { return marca_; }
  const FonteConteudo& fonte() const { return *fonte_; }

 private:
  Remetente(TransferId id, std::string nome, std::unique_ptr<FonteConteudo> fonte);
  void encerrar(MotivoEncerramento motivo) { estado_ = {EstadoRemetente::Tipo::Encerrada, motivo}; }

  TransferId id_;
  std::string nome_;
  std::uint64_t tamanho_;
  std::unique_ptr<FonteConteudo> fonte_;
  std::optional<MarcaClipboard> marca_;
  Resumo resumo_;
  std::uint64_t blocos_enviados_ = 0;
  std::uint64_t bytes_enviados_ = 0;
  EstadoRemetente estado_;
};

}  // namespace qor::files
