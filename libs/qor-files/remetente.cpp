/*
 * Turns one content source into the messages of a transfer and follows the receiver's answers. The
 * factories check the file and fix its size; oferta announces it, ao_receber moves the state on,
 * and proxima reads, hashes and hands out one block per call until the Fim. The state decides what
 * each call may do, and the block counter and running hash advance together, so the final hash
 * covers exactly the blocks handed out.
 */
#include "qor-files/remetente.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "qor-base/unicode.hpp"

namespace qor::files {

// Encerrada leaves the first switch to be told apart by its reason, and Falhou leaves the second
// for the last return, so each path returns a text.
std::string EstadoRemetente::depuracao() const {
  switch (tipo) {
    case Tipo::Ofertando: return "Ofertando";
    case Tipo::Enviando: return "Enviando";
    case Tipo::AguardandoConfirmacao: return "AguardandoConfirmacao";
    case Tipo::Concluida: return "Concluida";
    case Tipo::Encerrada: break;
  }
  switch (motivo) {
    case MotivoEncerramento::Recusada: return "Encerrada(Recusada)";
    case MotivoEncerramento::Cancelada: return "Encerrada(Cancelada)";
    case MotivoEncerramento::Falhou: break;
  }
  return "Encerrada(Falhou)";
}

// Members are initialised in the order they are declared: tamanho_ comes before fonte_, so the
// size is read before the pointer is moved away. The source must not be null.
Remetente::Remetente(TransferId id, std::string nome, std::unique_ptr<FonteConteudo> fonte)
    : id_(id), nome_(std::move(nome)), tamanho_(fonte->tamanho()), fonte_(std::move(fonte)) {}

Remetente Remetente::novo(TransferId id, std::string nome, std::unique_ptr<FonteConteudo> fonte) {
  return Remetente(id, std::move(nome), std::move(fonte));
}

std::expected<Remetente, ErroTransferencia> Remetente::de_arquivo(TransferId id,
                                                                  const std::filesystem::path& caminho) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer and stall the
  // session's task.
  Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!arquivo.aberto())
    return std::unexpected(ErroTransferencia{ErroTransferencia::FalhaAoLer{caminho.string(), ErroDeES::do_sistema(errno)}});
  return de_descritor(id, std::move(arquivo), caminho);
}

std::expected<Remetente, ErroTransferencia> Remetente::de_descritor(TransferId id, Descritor arquivo,
                                                                    const std::filesystem::path& caminho) {
  auto falha_ao_ler = [&](ErroDeES erro) {
    return std::unexpected(ErroTransferencia{ErroTransferencia::FalhaAoLer{caminho.string(), std::move(erro)}});
  };
  // File names on disk are plain bytes and may not be UTF-8. The converted name is the one
  // validated and offered.
  auto nome = unicode::utf8_com_substituicao(caminho.filename().native());
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the one that will be read even
  // if the path changes meanwhile.
  if (::fstat(arquivo.fd(), &st) != 0) return falha_ao_ler(ErroDeES::do_sistema(errno));
  if (!S_ISREG(st.st_mode)) return falha_ao_ler(ErroDeES::proprio(kNaoEArquivoComum));
  auto valido = nome::validar(nome);
  if (!valido) return std::unexpected(ErroTransferencia{ErroTransferencia::NomeRecusado{std::move(valido).error()}});
  auto fonte = std::make_unique<FonteArquivo>(std::move(arquivo), static_cast<std::uint64_t>(st.st_size));
  return Remetente(id, std::move(nome), std::move(fonte));
}

Mensagem Remetente::oferta() const { return Mensagem{Mensagem::Oferta{id_, nome_, tamanho_, std::nullopt, marca_}}; }

std::optional<Mensagem> Remetente::proxima() {
  if (estado_.tipo != EstadoRemetente::Tipo::Enviando) return std::nullopt;
  // Rounds up without a sum that could overflow: 40000 bytes in blocks of 16384 give 2 + 1, 32768
  // give 2, and 0 give none, so Fim comes at once.
  std::uint64_t blocos = tamanho_ / kTamanhoDoBloco + (tamanho_ % kTamanhoDoBloco != 0 ? 1 : 0);
  if (blocos_enviados_ < blocos) {
    auto bloco = fonte_->ler_bloco(blocos_enviados_);
    if (!bloco) {
      encerrar(MotivoEncerramento::Falhou);
      return Mensagem{Mensagem::Erro{id_, "falha ao ler o conteúdo: " + bloco.error().texto()}};
    }
    // Hash and count need the bytes, so both come before the block is moved into the message.
    resumo_.atualizar(*bloco);
    bytes_enviados_ += bloco->size();
    Mensagem m{Mensagem::Bloco{id_, blocos_enviados_, control::DadosHex{std::move(*bloco)}}};
    ++blocos_enviados_;
    return m;
  }
  // Leaving Enviando makes the next call return nothing, so the hash is finalised once.
  estado_.tipo = EstadoRemetente::Tipo::AguardandoConfirmacao;
  return Mensagem{Mensagem::Fim{id_, resumo_.finalizar()}};
}

std::expected<void, ErroTransferencia> Remetente::ao_receber(const Mensagem& mensagem) {
  using T = EstadoRemetente::Tipo;
  auto recebida = id_de(mensagem);
  // Checked first, so a message for another transfer cannot change this one's state.
  if (recebida != id_)
    return std::unexpected(ErroTransferencia{ErroTransferencia::TransferenciaDesconhecida{recebida, id_}});
  const auto tipo = estado_.tipo;
  if (std::holds_alternative<Mensagem::Aceite>(mensagem.v) && tipo == T::Ofertando) {
    estado_.tipo = T::Enviando;
    return {};
  }
  if (const auto* r = std::get_if<Mensagem::Recusa>(&mensagem.v); r && tipo == T::Ofertando) {
    encerrar(MotivoEncerramento::Recusada);
    return std::unexpected(ErroTransferencia{ErroTransferencia::RecusadaPeloOutroLado{r->motivo}});
  }
  if (std::holds_alternative<Mensagem::Concluida>(mensagem.v) && tipo == T::AguardandoConfirmacao) {
    estado_.tipo = T::Concluida;
    return {};
  }
  if (estado_.ativo()) {
    if (const auto* c = std::get_if<Mensagem::Cancelamento>(&mensagem.v)) {
      encerrar(MotivoEncerramento::Cancelada);
      return std::unexpected(ErroTransferencia{ErroTransferencia::CanceladaPeloOutroLado{c->motivo}});
    }
    if (const auto* e = std::get_if<Mensagem::Erro>(&mensagem.v)) {
      encerrar(MotivoEncerramento::Falhou);
      return std::unexpected(ErroTransferencia{ErroTransferencia::ErroDoOutroLado{e->descricao}});
    }
    // Saved before encerrar overwrites the state; otherwise the text would name Encerrada(Falhou)
    // instead of, say, Enviando.
    auto antes = estado_.depuracao();
    encerrar(MotivoEncerramento::Falhou);
    return std::unexpected(violacao(fmt::format("remetente recebeu {} no estado {}", depuracao(mensagem), antes)));
  }
  // The state is left alone here, so a late Erro cannot turn Concluida into a failure.
  return std::unexpected(
      violacao(fmt::format("remetente recebeu {} após terminar ({})", depuracao(mensagem), estado_.depuracao())));
}

}  // namespace qor::files
