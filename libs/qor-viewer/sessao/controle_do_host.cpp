/*
 * Decodes one control message from the host and dispatches on its type. What concerns the tab
 * becomes an event offered without waiting, while file messages and paste requests go through the
 * transfer state and their answers into the control queue, for its reader to write out. The state
 * is a struct of references, so a call changes the session's own objects and owns none of them.
 * The returned variant tells the caller to go on, to log an error or to end the round.
 */
#include "qor-viewer/sessao/controle_do_host.hpp"

#include "qor-base/base64.hpp"
#include "qor-base/log.hpp"
#include "qor-files/mensagem.hpp"
#include "qor-proto/depuracao.hpp"
#include "qor-viewer/clipboard/clipboard_da_sessao.hpp"

namespace qor::viewer {
namespace {
constexpr auto kAlvo = "qor_viewer::sessao";

using control::Controle;
namespace ev = evento_da_sessao;
using resultado_do_controle::Encerrada;
using resultado_do_controle::Tratada;

ErroDoViewer invalido(std::string texto) { return erro_do_viewer::ControleInvalido{std::move(texto)}; }

// Decodes the base64 text, applies the pass to the canvas in `e.nitidez` and offers the resulting
// picture to the tab as an ordinary image. The two failures come back as errors with different
// texts.
ResultadoDoControle nitidez(const Controle::Nitidez& n, EstadoDoControleDoHost& e) {
  // A bad pass costs that picture only: the next one repaints the tiles.
  auto pacote = base64::decodificar(n.dados_b64);
  if (!pacote) return invalido("passe de nitidez com base64 inválido");
  auto tela = e.nitidez.aplicar(*pacote);
  if (!tela) return invalido("passe de nitidez recusado");
  // Widened before multiplying, because 65536 × 65536 would already wrap to zero in 32 bits. A
  // 1280×720 picture has to come out as 2,764,800 bytes, three for each pixel.
  const std::uint64_t esperado = std::uint64_t{n.largura} * n.altura * 3;
  // A canvas of another size than the message announces is not shown, yet the message counts as
  // handled. The check also bounds the copy below, since the output buffer is sized from the
  // announced dimensions.
  if (tela->size() != esperado) return Tratada{};
  ImagemParaTela imagem;
  imagem.rgba.resize(static_cast<std::size_t>(std::uint64_t{n.largura} * n.altura * 4));
  for (std::size_t i = 0, j = 0; i < tela->size(); i += 3, j += 4) {
    // The canvas keeps blue, green, red.
    imagem.rgba[j] = (*tela)[i + 2];
    imagem.rgba[j + 1] = (*tela)[i + 1];
    imagem.rgba[j + 2] = (*tela)[i];
    imagem.rgba[j + 3] = 255;
  }
  // Counts the decoded pass as it travelled, not the expanded pixels.
  imagem.bytes = pacote->size();
  imagem.largura = n.largura;
  imagem.altura = n.altura;
  imagem.carimbo = 0;
  oferecer(e.eventos, ev::Imagem{std::move(imagem)});
  return Tratada{};
}

// The queue's answer is discarded, so callers can't tell whether the message was accepted.
void para_o_host(EstadoDoControleDoHost& e, Controle c) { (void)e.fila_de_controle.tentar_enviar(std::move(c)); }

// Feeds one transfer message to the session's state and passes on both of its outputs: the replies
// go to the host's queue first, then an event, if there is one, goes to the tab as progress or as
// a notice.
void arquivo(const control::Mensagem& m, EstadoDoControleDoHost& e) {
  // For a block, the id, the index and the size are logged, which keeps its data out of the log.
  if (const auto* b = std::get_if<control::Mensagem::Bloco>(&m.v))
    QOR_LOG_DEBUG(kAlvo, "bloco de arquivo recebido", log::campo("id", b->id.valor), log::campo("indice", b->indice),
                  log::campo("bytes", b->dados.bytes.size()));
  else
    QOR_LOG_DEBUG(kAlvo, "mensagem de arquivo recebida", log::campo_bruto("outro", files::depuracao(m)));
  auto saida = e.arquivos.receber_mensagem_de_arquivo(m);
  for (auto& c : saida.mensagens) para_o_host(e, std::move(c));
  if (!saida.evento) return;
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The last branch takes whatever alternative is left and reads its `texto`, so a new kind
        // of event needs a branch of its own here.
        if constexpr (std::is_same_v<T, evento_de_arquivo::Progresso>)
          oferecer(e.eventos, ev::Progresso{x.nome, fracao(x.feitos, x.total)});
        else if constexpr (std::is_same_v<T, evento_de_arquivo::Recebido>)
          oferecer(e.eventos, ev::Aviso{"recebido: " + x.caminho.string()});
        else if constexpr (std::is_same_v<T, evento_de_arquivo::Entregue>)
          oferecer(e.eventos, ev::Aviso{"entregue e conferido pelo host: " + x.nome});
        else
          oferecer(e.eventos, ev::Aviso{"transferência falhou: " + x.texto});
      },
      *saida.evento);
}

// The answer has three outcomes: an error is logged and nothing goes to the host, an empty value
// means the file can't go yet, and a message is queued as the file's offer.
void pedido_do_ctrl_c(const Controle::ClipboardArquivosPedido& p, EstadoDoControleDoHost& e) {
  auto r = e.arquivos.atender_pedido_do_ctrl_c(p.grupo, p.indice);
  if (!r) {
    QOR_LOG_WARN(kAlvo, "não pude atender o pedido", log::campo("grupo", p.grupo), log::campo("indice", p.indice),
                 log::campo("erro", r.error()));
    return;
  }
  if (!*r) return;  // waits for the running send; its offer comes when that ends
  QOR_LOG_INFO(kAlvo, "colaram no host; mandando o arquivo", log::campo("grupo", p.grupo),
               log::campo("indice", p.indice));
  para_o_host(e, Controle{Controle::Arquivo{std::move(**r)}});
}
}  // namespace

// Bytes that don't decode return `ControleInvalido` before any state is touched. After that, a
// sharpness pass is the one message that can still produce an error, and `Encerrando` the one that
// produces `Encerrada`.
ResultadoDoControle tratar_controle_do_host(std::span<const std::uint8_t> bytes, EstadoDoControleDoHost e) {
  auto decodificada = Controle::decodificar(bytes);
  if (!decodificada) return invalido(decodificada.error().texto());
  Controle& c = *decodificada;
  return std::visit(
      [&](auto& m) -> ResultadoDoControle {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Controle::Nitidez>) {
          return nitidez(m, e);
        } else if constexpr (std::is_same_v<T, Controle::Tela>) {
          QOR_LOG_INFO(kAlvo, "geometria da tela do host", log::campo("largura", m.largura),
                       log::campo("altura", m.altura), log::campo("x", m.x), log::campo("y", m.y),
                       log::campo("nome", m.nome));
          oferecer(e.eventos, ev::TelaDoHost{m.nome, m.largura, m.altura});
        } else if constexpr (std::is_same_v<T, Controle::TelasDisponiveis>) {
          QOR_LOG_INFO(kAlvo, "telas disponíveis no host", log::campo("quantidade", m.telas.size()));
          oferecer(e.eventos, ev::TelasDisponiveis{std::move(m.telas)});
        } else if constexpr (std::is_same_v<T, Controle::ConteudoDiretorio>) {
          oferecer(e.eventos, ev::ConteudoDiretorio{std::move(m.caminho), std::move(m.pai), std::move(m.entradas)});
        } else if constexpr (std::is_same_v<T, Controle::ErroFs>) {
          oferecer(e.eventos, ev::ErroFs{std::move(m.caminho), std::move(m.motivo)});
        } else if constexpr (std::is_same_v<T, Controle::Clipboard>) {
          // An empty answer offers nothing to the tab. Content that isn't text is read as a file
          // list, so this relies on `aplicar_clipboard_do_host` returning one of those two kinds;
          // `std::get` throws on another.
          if (auto conteudo = aplicar_clipboard_do_host(e.clipboard, m.mensagem)) {
            if (auto* t = std::get_if<control::ClipboardConteudo::Texto>(&conteudo->v))
              oferecer(e.eventos, ev::ClipboardTexto{std::move(t->texto)});
            else
              oferecer(e.eventos,
                       ev::ClipboardArquivos{std::move(std::get<control::ClipboardConteudo::Arquivos>(conteudo->v).arquivos)});
          }
        } else if constexpr (std::is_same_v<T, Controle::Arquivo>) {
          arquivo(m.mensagem, e);
        } else if constexpr (std::is_same_v<T, Controle::ClipboardArquivosPedido>) {
          pedido_do_ctrl_c(m, e);
        } else if constexpr (std::is_same_v<T, Controle::Cursor>) {
          oferecer(e.eventos, ev::Cursor{m.x, m.y, m.serial});
        } else if constexpr (std::is_same_v<T, Controle::CursorOculto>) {
        } else if constexpr (std::is_same_v<T, Controle::Aviso>) {
          oferecer(e.eventos, ev::AvisoDoHost{std::move(m.texto)});
        } else if constexpr (std::is_same_v<T, Controle::Chat>) {
          oferecer(e.eventos, ev::Chat{std::move(m.texto)});
        } else if constexpr (std::is_same_v<T, Controle::Encerrando>) {
          QOR_LOG_INFO(kAlvo, "o host encerrou a sessão", log::campo("motivo", m.motivo));
          return Encerrada{m.motivo};
        } else {
          // `Qualidade`, which the viewer itself sends, ends up here. It counts as handled, so the
          // round goes on.
          QOR_LOG_WARN(kAlvo, "mensagem que só faz sentido no sentido oposto; ignorada",
                       log::campo_bruto("outro", proto::depuracao(c)));
        }
        return Tratada{};
      },
      c.v);
}

}  // namespace qor::viewer
