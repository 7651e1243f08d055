#pragma once
// The receiving end of one file transfer. It takes the sender's messages one
// at a time, decides about the offer, checks each block for order and size,
// writes the content to a hidden partial file beside its destination (or
// keeps it in memory), hashes it as it arrives, compares the hash at the end
// and, only when asked (`gravar`), puts the file in place under its final
// name. Nothing that failed a check reaches the destination name. Single use:
// once it has accepted an offer it never accepts another.
//
// States (EstadoReceptor):
//   Ocioso    --acceptable offer--> Recebendo (partial file created)
//   Ocioso    --refused offer-->    Ocioso (nothing created)
//   Recebendo --valid block-->      Recebendo
//   Recebendo --end with matching hash--> Concluida (partial file closed)
//   Recebendo --failed block or end check, Cancelamento, Erro, or a
//               receiver's message--> Encerrada (partial file deleted)
//   Concluida --gravar-->           Concluida (file at its final name)
//   any       --encerrar-->         Encerrada
// A message without a transfer, for another id, or after the end is refused
// with an error but leaves the receiver as it was, so a late message cannot
// destroy the transfer in progress.
//
// Files: all file work is relative to the destination folder opened when the
// offer is handled. The partial file is ".<name>.<id>[-n].qorparte" (n from 1
// to 999 when taken), created new and write-only; when that name would pass
// the folder's name limit, the name inside it is cut at a character boundary.
// Blocks are written unbuffered, so a reader of the growing partial file
// sees each block once `ao_receber` returns. At acceptance the offered size
// is reserved on disk, without growing the visible size. Dropping a receiver
// without `encerrar` closes its file but leaves the partial file on disk.
//
// One task uses a receiver at a time; it has no locking of its own.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor-files/descritor.hpp"
#include "qor-files/erro.hpp"
#include "qor-files/mensagem.hpp"
#include "qor-files/resumo.hpp"

namespace qor::files {

enum class EstadoReceptor : std::uint8_t { Ocioso, Recebendo, Concluida, Encerrada };
std::string depuracao(EstadoReceptor e);  // the bare name

// What the receiver does when the destination name already exists.
enum class PoliticaDeNomeExistente : std::uint8_t {
  Recusar = 0,       // refuse the offer (JaExiste), or fail gravar (ArquivoJaExiste)
  Sobrescrever = 1,  // replace it (a link there is replaced, never written through)
  Renomear = 2,      // the first free "name (i).ext"
};
// 0 and 1 as above; any other byte is Renomear.
PoliticaDeNomeExistente politica_de_byte(std::uint8_t valor);

// Where the received bytes are.
struct ConteudoParcial {
  struct Memoria {
    std::vector<std::uint8_t> bytes;
  };
  struct Aberto {
    Descritor arquivo;
    std::filesystem::path caminho;
  };
  struct Fechado {
    std::filesystem::path caminho;
  };
  std::variant<Memoria, Aberto, Fechado> v;
};

// The accepted offer and the progress of its content.
struct TransferenciaAceita {
  TransferId id;
  std::string nome;  // as offered, validated
  std::uint64_t tamanho = 0;
  std::optional<HashConteudo> hash_da_oferta;
  std::uint64_t recebidos = 0;
  std::uint64_t proximo_indice = 0;
};

class Receptor {
 public:
  // An idle receiver. `limite` is the largest size taken (a size equal to it
  // is taken); `em_memoria` keeps the content in memory until `gravar`.
  static Receptor novo(std::filesystem::path destino, std::uint64_t limite, bool em_memoria,
                       PoliticaDeNomeExistente politica);

  // One message from the sender. The reply, when there is one: Aceite or
  // Recusa for an offer, Concluida for a verified end, nothing for a block.
  // On an error the owner ends the exchange, usually answering the sender
  // with mensagem_de_erro.
  std::expected<std::optional<Mensagem>, ErroTransferencia> ao_receber(const Mensagem& mensagem);

  // Puts the verified content at its final name and returns that path. Only
  // in Concluida; a failure leaves the receiver Concluida with the content
  // kept. Once the partial file has been moved, a second call fails before
  // reserving or moving anything.
  std::expected<std::filesystem::path, ErroTransferencia> gravar();

  // Closes and deletes the partial file (or empties the buffer) and ends the
  // receiver. Harmless without a transfer and when repeated; never touches a
  // partial file that `gravar` has already moved.
  void encerrar();

  EstadoReceptor estado() const { return estado_; }
  // The mark of the last offer handed over, taken or not.
  const std::optional<MarcaClipboard>& marca() const { return marca_; }
  // From the acceptance on.
  const std::optional<TransferenciaAceita>& transferencia() const { return transferencia_; }
  // While a partial file is ours (open or closed, not yet moved).
  std::optional<std::filesystem::path> caminho_parcial() const;

  const std::filesystem::path& destino() const { return destino_; }
  std::uint64_t limite() const { return limite_; }
  bool em_memoria() const { return em_memoria_; }
  PoliticaDeNomeExistente politica() const { return politica_; }

 private:
  Receptor(std::filesystem::path destino, std::uint64_t limite, bool em_memoria, PoliticaDeNomeExistente politica)
      : destino_(std::move(destino)), limite_(limite), em_memoria_(em_memoria), politica_(politica) {}

  std::optional<Mensagem> ao_receber_oferta(const Mensagem::Oferta& oferta);
  std::expected<void, ErroTransferencia> ao_receber_bloco(const Mensagem::Bloco& bloco);
  std::expected<std::optional<Mensagem>, ErroTransferencia> ao_fim(const Mensagem::Fim& fim);
  ErroTransferencia encerrar_com(ErroTransferencia erro);
  std::expected<std::string, ErroTransferencia> reservar_nome_final();

  std::filesystem::path destino_;
  std::uint64_t limite_;
  bool em_memoria_;
  PoliticaDeNomeExistente politica_;

  std::optional<MarcaClipboard> marca_;
  std::optional<TransferenciaAceita> transferencia_;
  Resumo resumo_;
  ConteudoParcial parcial_;
  Descritor pasta_;  // destino_, from the offer on
  std::optional<std::filesystem::path> parcial_movido_;  // where the moved partial file was
  EstadoReceptor estado_ = EstadoReceptor::Ocioso;
};

}  // namespace qor::files
