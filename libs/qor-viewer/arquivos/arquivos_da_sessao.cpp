/*
 * Keeps the state of one session's file transfers and turns host messages and user actions into
 * replies and events. Incoming messages are split between the running send and the receiver by
 * their kind and id. A send that ends through a host answer makes room for the oldest waiting
 * clipboard request, whose offer leaves in the same output. Ended sends leave their id behind so
 * that late answers can be recognised, and a receiver that finished or failed is replaced before
 * the next offer.
 */
#include "qor-viewer/arquivos/arquivos_da_sessao.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "qor-base/log.hpp"
#include "qor-base/pasta_privada.hpp"
#include "qor-files/mensagem.hpp"

namespace qor::viewer {
namespace {
constexpr auto kAlvo = "qor_viewer::arquivos";
constexpr auto kPastaDosRecebidos = "qorbridge-recebidos";

using control::Controle;
using control::Mensagem;
using control::TransferId;

// Compares against the room left before adding, so the check itself cannot overflow. With a = 5
// and b at the 64-bit maximum a plain sum would wrap to 4 and pass the quota test; here it stays
// at the maximum and is refused.
std::uint64_t somar_saturando(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

Controle arquivo(Mensagem m) { return Controle{Controle::Arquivo{std::move(m)}}; }

// The name is what the host is shown, so it must never be empty or a dot entry. A path such as "/"
// has no name even after the parent is tried and becomes "arquivo".
std::string nome_do_caminho(const std::filesystem::path& caminho) {
  auto nome = caminho.filename();
  if (nome.empty()) nome = caminho.parent_path().filename();  // "pasta/" names the folder
  if (nome.empty() || nome == "." || nome == "..") return "arquivo";
  return nome.string();
}

// These three kinds answer an offer or a finished send, so they are kept from the receiver
// whatever id they carry.
bool eh_resposta_ao_envio(const Mensagem& m) {
  return std::holds_alternative<Mensagem::Aceite>(m.v) || std::holds_alternative<Mensagem::Recusa>(m.v) ||
         std::holds_alternative<Mensagem::Concluida>(m.v);
}

// Either side of a transfer can issue these two, so the kind alone does not tell the direction and
// the caller also has to compare ids.
bool fecha_um_envio(const Mensagem& m) {
  return std::holds_alternative<Mensagem::Cancelamento>(m.v) || std::holds_alternative<Mensagem::Erro>(m.v);
}
}  // namespace

std::expected<std::filesystem::path, ErroDoViewer> pasta_dos_recebidos(
    const std::optional<std::filesystem::path>& downloads) {
  if (downloads) return *downloads;
  auto pasta = pasta_privada(kPastaDosRecebidos);
  if (!pasta) return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{pasta.error().texto()}));
  return *pasta;
}

// destino_ is declared before receptor_ and so is initialised first; the receiver must read
// destino_, since downloads has already been moved from. Swapping the two declarations would break
// this.
ArquivosDaSessao::ArquivosDaSessao(std::filesystem::path downloads)
    : destino_(std::move(downloads)),
      receptor_(files::Receptor::novo(destino_, kLimiteDoArquivoRecebido, false,
                                      files::PoliticaDeNomeExistente::Renomear)) {}

ArquivosDaSessao::~ArquivosDaSessao() { encerrar_recepcao(); }

// Leaves the ended receiver in place, which is enough when the session is going away. To go on
// receiving, reiniciar_receptor is needed. Outside the receiving state this does nothing, so
// calling it before the destructor is harmless.
void ArquivosDaSessao::encerrar_recepcao() {
  if (receptor_.estado() == files::EstadoReceptor::Recebendo) receptor_.encerrar();
}

void ArquivosDaSessao::reiniciar_receptor() {
  receptor_.encerrar();  // closes what it holds; a written file was already moved out
  receptor_ = files::Receptor::novo(destino_, kLimiteDoArquivoRecebido, false, files::PoliticaDeNomeExistente::Renomear);
}

// The id has to be saved before the reset destroys the sender. One id is remembered, so the answer
// to a send that ended before the latest one counts as unknown, not as late.
void ArquivosDaSessao::descartar_envio() {
  if (!envio_) return;
  ultimo_envio_encerrado_ = envio_->id();
  envio_.reset();
}

SaidaDeArquivos ArquivosDaSessao::receber_mensagem_de_arquivo(const Mensagem& mensagem) {
  const TransferId id = files::id_de(mensagem);
  const bool do_envio = envio_ && envio_->id() == id;
  // An empty optional compares unequal to an id, so before the first send has ended nothing counts
  // as late.
  const bool atrasada = !do_envio && ultimo_envio_encerrado_ == id;

  if (eh_resposta_ao_envio(mensagem) || (fecha_um_envio(mensagem) && (do_envio || atrasada))) {
    // A receiver holding this id takes its own cancellation or error first:
    // the host numbers its sends on its own, so ids of the two directions meet.
    const bool do_receptor = receptor_.transferencia() && receptor_.transferencia()->id == id;
    // A late id gives way to the receiver. If our send 1 has ended while the host's own transfer 1
    // is arriving, Cancelamento{1} is meant for that reception and falls through to the receiver
    // instead of being dropped as late.
    if (!(fecha_um_envio(mensagem) && !do_envio && do_receptor)) {
      SaidaDeArquivos saida;
      if (do_envio) {
        saida.evento = tratar_resposta_do_envio(mensagem);
        // An accepted offer leaves envio_ set and nothing more happens. Once the answer has ended
        // the send, the next waiting request can start.
        if (!envio_) ofertar_pedido_pendente(saida.mensagens);
      } else if (atrasada) {
        QOR_LOG_DEBUG(kAlvo, "resposta atrasada de um envio já encerrado; ignorada", log::campo("id", id.valor));
      } else {
        // Never handed to the running send: the engine would end it for an id
        // that is not its own.
        QOR_LOG_WARN(kAlvo, "resposta de transferência sem envio em andamento; ignorada",
                     log::campo_bruto("msg", files::depuracao(mensagem)));
      }
      return saida;
    }
  }
  return para_o_receptor(mensagem);
}

SaidaDeArquivos ArquivosDaSessao::para_o_receptor(const Mensagem& mensagem) {
  SaidaDeArquivos saida;
  if (const auto* oferta = std::get_if<Mensagem::Oferta>(&mensagem.v)) {
    // Runs before the receiver sees the offer, so a refusal leaves its state untouched. With 10
    // bytes of quota left an offer of 10 passes, while one of 11 is refused with 10 as the limit.
    if (somar_saturando(bytes_recebidos_, oferta->tamanho) > kCotaDaSessao) {
      QOR_LOG_WARN(kAlvo, "oferta recusada: cota de disco da sessão esgotada", log::campo("ja_gravados", bytes_recebidos_),
                   log::campo("pedido", oferta->tamanho));
      // The count can already be above the quota, and the unsigned subtraction would then wrap to
      // a huge limit; 0 is reported instead.
      const std::uint64_t resta = bytes_recebidos_ > kCotaDaSessao ? 0 : kCotaDaSessao - bytes_recebidos_;
      saida.mensagens.push_back(
          arquivo(Mensagem{Mensagem::Recusa{oferta->id, control::MotivoRecusa{control::MotivoRecusa::GrandeDemais{resta}}}}));
      return saida;
    }
  }

  auto resposta = receptor_.ao_receber(mensagem);
  // A receiver error ends the reception: the host gets an Erro with the id of the message that
  // caused it, and a fresh receiver takes over so that a later offer can be handled.
  if (!resposta) {
    const std::string texto = resposta.error().texto();
    QOR_LOG_WARN(kAlvo, "recebimento de arquivo encerrado", log::campo("erro", texto));
    reiniciar_receptor();
    saida.mensagens.push_back(arquivo(Mensagem{Mensagem::Erro{files::id_de(mensagem), texto}}));
    saida.evento = evento_de_arquivo::Falhou{texto};
    return saida;
  }
  if (*resposta) saida.mensagens.push_back(arquivo(std::move(**resposta)));

  if (receptor_.estado() != files::EstadoReceptor::Concluida) {
    const auto& t = receptor_.transferencia();
    // An empty file yields no progress event, which keeps the event's total above 0 for whoever
    // divides by it.
    if (t && t->tamanho > 0 && receptor_.estado() == files::EstadoReceptor::Recebendo)
      saida.evento = evento_de_arquivo::Progresso{t->nome, t->recebidos, t->tamanho};
    return saida;
  }

  // Taken before the receiver is replaced, because the Erro for a failed write still needs the id.
  const TransferId id = receptor_.transferencia() ? receptor_.transferencia()->id : files::id_de(mensagem);
  auto gravado = receptor_.gravar();
  if (gravado) {
    QOR_LOG_INFO(kAlvo, "arquivo recebido", log::campo("arquivo", gravado->string()));
    std::error_code ec;
    // The quota counts the size found on disk, not the size offered. If it cannot be read the
    // count stays as it was, and the file is still reported as received.
    const auto tamanho = std::filesystem::file_size(*gravado, ec);
    if (!ec) bytes_recebidos_ = somar_saturando(bytes_recebidos_, tamanho);
    reiniciar_receptor();
    saida.evento = evento_de_arquivo::Recebido{*gravado};
  } else {
    const std::string texto = gravado.error().texto();
    QOR_LOG_WARN(kAlvo, "recebi o arquivo mas não consegui gravar", log::campo("erro", texto));
    saida.mensagens.push_back(arquivo(Mensagem{Mensagem::Erro{id, texto}}));
    reiniciar_receptor();
    saida.evento = evento_de_arquivo::Falhou{texto};
  }
  return saida;
}

// An error from the sender ends the send as Falhou, and completion ends it as Entregue. Any other
// accepted answer leaves the send running without an event. Both endings go through
// descartar_envio, so the caller can tell from an empty envio_ that the send is over.
std::optional<EventoDeArquivo> ArquivosDaSessao::tratar_resposta_do_envio(const Mensagem& mensagem) {
  if (!envio_) {
    QOR_LOG_WARN(kAlvo, "resposta de transferência sem envio em andamento; ignorada",
                 log::campo_bruto("msg", files::depuracao(mensagem)));
    return std::nullopt;
  }
  auto r = envio_->ao_receber(mensagem);
  if (!r) {
    const std::string texto = r.error().texto();
    QOR_LOG_WARN(kAlvo, "envio de arquivo encerrado", log::campo("erro", texto));
    descartar_envio();
    return evento_de_arquivo::Falhou{texto};
  }
  if (envio_->estado().tipo == files::EstadoRemetente::Tipo::Concluida) {
    // Copied first, since descartar_envio destroys the sender the name comes from.
    std::string nome = envio_->nome();
    QOR_LOG_INFO(kAlvo, "arquivo entregue e conferido pelo host", log::campo("nome", nome));
    descartar_envio();
    return evento_de_arquivo::Entregue{std::move(nome)};
  }
  return std::nullopt;
}

// Stops early once the sender has nothing more to give. The send itself stays in envio_ after its
// last block, because it is the host's answer that ends it.
SaidaDeArquivos ArquivosDaSessao::proximos_blocos_do_envio(std::size_t n) {
  SaidaDeArquivos saida;
  if (!envio_ || envio_->estado().tipo != files::EstadoRemetente::Tipo::Enviando) return saida;
  for (std::size_t i = 0; i < n; ++i) {
    auto m = envio_->proxima();
    if (!m) break;
    saida.mensagens.push_back(arquivo(std::move(*m)));
  }
  if (envio_->tamanho() > 0)
    saida.evento = evento_de_arquivo::Progresso{envio_->nome(), envio_->bytes_enviados(), envio_->tamanho()};
  return saida;
}

std::expected<Mensagem, ErroDoViewer> ArquivosDaSessao::ofertar_arquivo(const std::filesystem::path& caminho,
                                                                        std::optional<control::MarcaClipboard> marca) {
  // The id is used up even if the file cannot be opened, so ids may have gaps but are not reused.
  // The previous send is dropped further down, once the new sender exists; a failed open therefore
  // leaves it running.
  const TransferId id{proximo_id_++};
  auto remetente = files::Remetente::de_arquivo(id, caminho);
  if (!remetente) return std::unexpected(ErroDoViewer(remetente.error()));
  remetente->definir_marca(marca);
  Mensagem oferta = remetente->oferta();
  QOR_LOG_INFO(kAlvo, "ofertando arquivo ao host", log::campo("id", id.valor), log::campo("arquivo", caminho.string()),
               log::campo_bruto("clipboard", marca ? files::depuracao(*marca) : std::string("None")));
  // The replaced send is remembered, so its late answers (a `concluida` of
  // the send that was awaiting confirmation) are known as late.
  descartar_envio();
  envio_ = std::move(*remetente);
  return oferta;
}

// A send that has handed over its blocks and awaits confirmation may be replaced; its late answer
// is then matched by the remembered id.
std::expected<Mensagem, ErroDoViewer> ArquivosDaSessao::enviar_arquivo(const std::filesystem::path& caminho) {
  if (envio_) {
    const auto t = envio_->estado().tipo;
    if (t == files::EstadoRemetente::Tipo::Ofertando || t == files::EstadoRemetente::Tipo::Enviando)
      return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{"já existe um envio em andamento nesta sessão"}));
  }
  return ofertar_arquivo(caminho, std::nullopt);
}

std::expected<std::vector<Controle>, ErroDoViewer> ArquivosDaSessao::clipboard_local_mudou(
    std::vector<std::filesystem::path> caminhos) {
  // Checked before anything is changed, so an empty list keeps the previous group, its waiting
  // requests and the running send.
  if (caminhos.empty()) return std::unexpected(ErroDoViewer(erro_do_viewer::Outro{"Ctrl+C sem arquivo nenhum"}));
  ctrl_c_.reset();
  // The queue holds bare indices without a group number; kept over a change of group they would
  // point at the wrong files.
  pedidos_pendentes_.clear();
  std::vector<Controle> saida;
  if (envio_) {
    saida.push_back(arquivo(Mensagem{Mensagem::Cancelamento{envio_->id(), "o clipboard mudou"}}));
    QOR_LOG_INFO(kAlvo, "Ctrl+C novo: cancelando o envio anterior para não prender o host");
    descartar_envio();
  }
  const std::uint64_t grupo = proximo_id_++;
  Controle::ClipboardArquivosOferta oferta{grupo, {}};
  for (const auto& c : caminhos) {
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(c, ec);
    // A file whose size cannot be read is offered with size 0 instead of being skipped. Dropping
    // it would shift the later entries, and the indices the host sends back would no longer match
    // caminhos.
    oferta.arquivos.push_back({nome_do_caminho(c), ec ? 0 : static_cast<std::uint64_t>(tamanho)});
  }
  ctrl_c_ = GrupoCtrlC{grupo, std::move(caminhos)};
  saida.push_back(Controle{std::move(oferta)});
  return saida;
}

// There are three results: an error for a request that does not fit the current group, an empty
// optional for one that has been queued, and otherwise the offer to send now.
std::expected<std::optional<Mensagem>, ErroDoViewer> ArquivosDaSessao::atender_pedido_do_ctrl_c(std::uint64_t grupo,
                                                                                                  std::uint32_t indice) {
  if (!ctrl_c_)
    return std::unexpected(
        ErroDoViewer(erro_do_viewer::ControleInvalido{"o host pediu um arquivo de um Ctrl+C que não existe mais"}));
  if (grupo != ctrl_c_->grupo)
    return std::unexpected(ErroDoViewer(erro_do_viewer::ControleInvalido{"esse Ctrl+C foi substituído por outro"}));
  if (indice >= ctrl_c_->caminhos.size())
    return std::unexpected(ErroDoViewer(erro_do_viewer::ControleInvalido{"índice fora da oferta"}));
  if (envio_ && envio_->estado().ativo()) {
    // Replacing it would lose a file the host is still pulling: a paste of
    // several files asks for the next before the first has arrived.
    if (std::find(pedidos_pendentes_.begin(), pedidos_pendentes_.end(), indice) == pedidos_pendentes_.end())
      pedidos_pendentes_.push_back(indice);
    return std::optional<Mensagem>{};
  }
  const auto total = static_cast<std::uint32_t>(
      std::min<std::size_t>(ctrl_c_->caminhos.size(), std::numeric_limits<std::uint32_t>::max()));
  auto oferta = QOR_TRY(ofertar_arquivo(ctrl_c_->caminhos[indice], control::MarcaClipboard{grupo, total, indice}));
  return std::optional<Mensagem>{std::move(oferta)};
}

// Requests that fail, for instance because the file is gone, are logged and skipped until one
// gives an offer. There must be no active send on entry: atender_pedido_do_ctrl_c would put the
// index back in the queue and the loop would not end.
void ArquivosDaSessao::ofertar_pedido_pendente(std::vector<Controle>& mensagens) {
  while (!pedidos_pendentes_.empty() && ctrl_c_) {
    const std::uint32_t indice = pedidos_pendentes_.front();
    pedidos_pendentes_.pop_front();
    auto oferta = atender_pedido_do_ctrl_c(ctrl_c_->grupo, indice);
    if (oferta && *oferta) {
      QOR_LOG_INFO(kAlvo, "colaram no host; mandando o arquivo", log::campo("grupo", ctrl_c_->grupo),
                   log::campo("indice", indice));
      mensagens.push_back(arquivo(std::move(**oferta)));
      return;
    }
    if (!oferta)
      QOR_LOG_WARN(kAlvo, "não pude atender o pedido", log::campo("grupo", ctrl_c_->grupo), log::campo("indice", indice),
                   log::campo("erro", oferta.error()));
  }
}

// The queue is emptied first so that no waiting request outlives the cancellation. The group
// itself is kept, so the host can still ask for its files later. With nothing running the result
// is empty.
std::vector<Controle> ArquivosDaSessao::cancelar_tudo(const std::string& motivo) {
  std::vector<Controle> saida;
  pedidos_pendentes_.clear();
  if (envio_) {
    saida.push_back(arquivo(Mensagem{Mensagem::Cancelamento{envio_->id(), motivo}}));
    descartar_envio();
  }
  if (receptor_.estado() == files::EstadoReceptor::Recebendo && receptor_.transferencia()) {
    // Copied before the receiver is ended, since the cancellation sent to the host must name that
    // reception.
    const TransferId id = receptor_.transferencia()->id;
    receptor_.encerrar();
    saida.push_back(arquivo(Mensagem{Mensagem::Cancelamento{id, motivo}}));
    reiniciar_receptor();
  }
  return saida;
}

}  // namespace qor::viewer
