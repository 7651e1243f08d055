#include "qor-app/tela/sessao/abrir_aba.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <utility>

#include "qor-app/armazenamento/catalogo.hpp"
#include "qor-app/armazenamento/estado_da_maquina.hpp"
#include "qor-app/tela/aplicativo.hpp"
#include "qor-app/tela/sessao/abas.hpp"
#include "qor-app/laco/repassar_teclas.hpp"
#include "qor-auth/segredos.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"

namespace qor::app {

namespace {

constexpr std::string_view kAlvo = "qorbridge";

// The saved label of the peer, most recently accessed contact first; else
// its formatted ID.
std::string rotulo_do_peer(const proto::Catalogo& catalogo, proto::PeerId peer) {
  std::vector<const proto::Contato*> ordem;
  for (const auto& c : catalogo.contatos) ordem.push_back(&c);
  std::stable_sort(ordem.begin(), ordem.end(), [](const proto::Contato* a, const proto::Contato* b) {
    if (a->ultimo_acesso.has_value() != b->ultimo_acesso.has_value()) return a->ultimo_acesso.has_value();
    return a->ultimo_acesso && *a->ultimo_acesso > *b->ultimo_acesso;
  });
  for (const auto* c : ordem)
    if (c->id == peer) {
      std::string r{unicode::aparar(c->rotulo)};
      if (!r.empty()) return r;
      break;
    }
  return peer.formatado();
}

void colocar_aba(Aplicativo& app, AbaDeSessao nova, proto::PeerId peer) {
  if (app.aba_ativa.peer == peer) {
    app.aba_ativa = std::move(nova);
    return;
  }
  for (std::size_t i = 0; i < app.abas.size(); ++i)
    if (app.abas[i].peer == peer) {
      app.abas[i] = std::move(nova);
      ir_para_aba(app, i < app.posicao_da_aba_ativa ? i : i + 1);
      return;
    }
  AbaDeSessao anterior = std::exchange(app.aba_ativa, std::move(nova));
  // Only a tab whose session still runs keeps a place in the strip.
  if (anterior.peer && anterior.eventos_da_sessao)
    app.abas.insert(app.abas.begin() + static_cast<std::ptrdiff_t>(std::min(app.posicao_da_aba_ativa, app.abas.size())),
                    std::move(anterior));
  app.posicao_da_aba_ativa = app.abas.size();
}

std::uint64_t agora_unix() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// On the heap from the start, so moving it into the secret leaves no copy
// in a short string's inline buffer.
proto::TextoSecreto copia_secreta(const SenhaDigitada& senha) {
  std::string texto;
  texto.reserve(SenhaDigitada::kCapacidade);
  texto.assign(senha.texto());
  return proto::TextoSecreto(std::move(texto));
}

// A record made without the window loop (the tests') still gets channels
// its plain-thread ends can use.
boost::asio::any_io_executor executor_das_abas(const Aplicativo& app) {
  return app.executor_do_laco ? app.executor_do_laco : detalhe::executor_sem_laco();
}

}  // namespace

void ligar_teclado_a_aba_ativa(Aplicativo& app) {
  // The old threads stop before the new ones start: one set serves the window.
  app.captura_por_gancho.reset();
  app.captura_raw_input.reset();
  AbaDeSessao& aba = app.aba_ativa;
  if (!aba.entrada) return;
  auto [teclas, receptor] = criar_canal_entre_threads<proto::InputEvent>();
  if (auto raw = input::iniciar_raw_input(teclas)) {
    app.captura_raw_input.emplace(std::move(*raw));
  } else {
    QOR_LOG_WARN(kAlvo, "sem Raw Input; o teclado depende do hook e da janela", log::campo("erro", raw.error()));
  }
  auto gancho = input::iniciar_captura_teclado(std::move(teclas));
  if (!gancho) {
    QOR_LOG_WARN(kAlvo, "sem captura de teclado crua; usando os eventos da janela",
                 log::campo("erro", gancho.error()));
    return;
  }
  auto processo = input::processo_elevado();
  QOR_LOG_INFO(kAlvo, "captura de teclado instalada", log::campo("pid", processo.pid),
               log::campo("elevado", processo.elevado));
  // Detached: it ends by itself when the captures stop or the session goes.
  try {
    std::thread([teclas = std::move(receptor), ligada = aba.sessao_ligada, entrada = *aba.entrada]() mutable {
      pthread_setname_np(pthread_self(), "qor-teclas-para");  // the system keeps 15 bytes
      repassar_teclas(std::move(teclas), std::move(ligada), std::move(entrada));
    }).detach();
  } catch (const std::system_error&) {
    // Not reported: the keys then come from the window's own events.
  }
  app.captura_por_gancho.emplace(std::move(*gancho));
}

void abrir_aba_de_sessao(Aplicativo& app, proto::PeerId peer) {
  AbaDeSessao nova = AbaDeSessao::nova();
  nova.nome = rotulo_do_peer(app.catalogo, peer);
  nova.peer = peer;
  nova.peer_do_chat = peer;
  colocar_aba(app, std::move(nova), peer);
  app.inicio_sobre_a_sessao = false;

  boost::asio::any_io_executor executor = executor_das_abas(app);
  auto [eventos_tx, eventos_rx] =
      criar_canal<viewer::EventoDaSessao>(executor, {.mensagens = kCapacidadeDeEventosDaAba});
  auto [entrada_tx, entrada_rx] =
      criar_canal<proto::InputEvent>(executor, {.mensagens = kCapacidadeDeEntradaDaAba});
  auto [comandos_tx, comandos_rx] =
      criar_canal<viewer::ComandoDaSessao>(executor, {.mensagens = kCapacidadeDeComandosDaAba});
  AbaDeSessao& aba = app.aba_ativa;
  aba.eventos_da_sessao.emplace(std::move(eventos_rx));
  aba.entrada.emplace(std::move(entrada_tx));
  aba.comandos_da_sessao.emplace(std::move(comandos_tx));

  ligar_teclado_a_aba_ativa(app);

  if (app.clipboard) app.vigia_do_clipboard.clipboard_na_abertura = app.clipboard->sequencia();

  registrar_acesso(app.catalogo, peer, agora_unix());
  app.salvar_catalogo();

  std::optional<SegredoFixo<32>> segredo;
  if (app.senha_digitada.em_branco())
    if (auto chave = ler_segredo_organizacao()) {
      segredo.emplace(auth::segredo_da_organizacao(chave->bytes(), peer).bytes());
      chave->apagar();
    }

  if (app.comandos) {
    comando_da_janela::AbrirSessao abrir{
        .servidor = std::string(unicode::aparar(app.servidor)),
        .senha = copia_secreta(app.senha_digitada),
        .eventos = std::move(eventos_tx),
        .entrada = std::move(entrada_rx),
        .comandos = std::move(comandos_rx),
        .mudo = app.mudo,
        .peer = peer,
        .segredo = std::move(segredo),
    };
    app.comandos->tentar_enviar(std::move(abrir));
  }

  app.em_sessao = true;
  app.ultimo_peer_aberto = peer;
  app.status = "conectando a " + peer.formatado() + "…";
}

}  // namespace qor::app
