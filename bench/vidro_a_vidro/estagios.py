#!/usr/bin/python3
"""Where the frames go, stage by stage, inside one run's window.

usage: estagios.py RUN_DIR LABEL

The harness sees the strip on both screens; this reads the two programs' own
logs for what lies between: the host's capture loop writes, every 200 frames
it encodes, its running averages of capture and encoding time; the viewer
writes a line when each frame reaches its decoder and when it is decoded;
both sides write the first frames with their hash, which times the way from
the host's send to the viewer's arrival. Taking the lines inside the window
(wall clock, written by rodar.sh into relogio.env at the window's two ends)
gives frames encoded and arrived per second and each stage's time, to set
beside the frames the viewer's probe saw and its latency; fios_start.txt and
fios_end.txt (every thread's CPU ticks at the two ends) give each thread's
share.
"""
import json
import re
import sys
from datetime import datetime, timezone
from pathlib import Path

LOGS = "maquina/qorfabricante/qorbridge/logs"
HORA = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(\.\d+)?Z ")
CAMPO = re.compile(r'(\w+)="?([-\d.]+)"?')


def instante_ns(linha):
    m = HORA.match(linha)
    if not m:
        return None
    base = datetime.strptime(m[1], "%Y-%m-%dT%H:%M:%S").replace(tzinfo=timezone.utc)
    fracao = float(m[2] or 0)
    return int(base.timestamp()) * 10**9 + int(fracao * 1e9)


def linhas(arquivo, mensagem, a, b):
    """(t_ns, {campo: valor}) of the lines holding mensagem inside [a, b]."""
    saida = []
    if not arquivo.exists():
        return saida
    for linha in arquivo.read_text(errors="replace").splitlines():
        if mensagem not in linha:
            continue
        t = instante_ns(linha)
        if t is None or not a <= t <= b:
            continue
        campos = {k: float(v) for k, v in CAMPO.findall(linha.split(mensagem, 1)[1])}
        saida.append((t, campos))
    return saida


def media_na_janela(p, u, campo):
    """The average of a running mean between two lines: (n2*m2 - n1*m1) / (n2 - n1)."""
    n1, n2 = p[1]["quadros"], u[1]["quadros"]
    if n2 <= n1 or campo not in p[1] or campo not in u[1]:
        return None
    return (n2 * u[1][campo] - n1 * p[1][campo]) / (n2 - n1)


def por_segundo(p, u):
    return (u[1]["quadros"] - p[1]["quadros"]) / ((u[0] - p[0]) / 1e9)


def fmt(v, casas=1):
    return "?" if v is None else f"{v:.{casas}f}"


def pct(valores, p):
    if not valores:
        return None
    v = sorted(valores)
    return v[max(0, -(-len(v) * p // 100) - 1)]


def eventos(arquivo, mensagens):
    """(t_ns, mensagem, resto da linha) of every line holding one of mensagens."""
    saida = []
    if not arquivo.exists():
        return saida
    for linha in arquivo.read_text(errors="replace").splitlines():
        for m in mensagens:
            if m in linha:
                t = instante_ns(linha)
                if t is not None:
                    saida.append((t, m, linha.split(m, 1)[1]))
                break
    return saida


CARIMBO = re.compile(r'carimbo="?([0-9a-f]+)"?')


def percurso(run, a, b):
    """Per frame, from the viewer's debug lines: arrivals and decode time in
    the window; from the first frames both sides log with their hash: host
    send to viewer arrival."""
    v = eventos(run / "viewer" / LOGS / "qorbridge.log",
                ("quadro codificado recebido", "decoder decodificou", "quadro RECEBIDO"))
    chegadas, decodificacao, recebido = 0, [], {}
    ultima_chegada = None
    for t, m, resto in v:
        if m == "quadro codificado recebido":
            ultima_chegada = t
            chegadas += a <= t <= b
        elif m == "decoder decodificou" and ultima_chegada is not None:
            if a <= ultima_chegada <= b:
                decodificacao.append((t - ultima_chegada) / 1e6)
            ultima_chegada = None
        elif m == "quadro RECEBIDO" and (c := CARIMBO.search(resto)):
            recebido.setdefault(c[1], t)
    transito, na_janela = [], 0
    for t, _m, resto in eventos(run / "host" / LOGS / "qorbridge-agente.log", ("quadro ENVIADO",)):
        c = CARIMBO.search(resto)
        if c and c[1] in recebido:
            transito.append((recebido[c[1]] - t) / 1e6)
            na_janela += a <= t <= b
    segundos = (b - a) / 1e9
    partes = [f"viewer recebeu {chegadas / segundos:.1f} q/s; decodificação ms p50 {fmt(pct(decodificacao, 50))} "
              f"p99 {fmt(pct(decodificacao, 99))}"]
    if transito:
        onde = "na janela" if na_janela == len(transito) else f"{na_janela} na janela"
        partes.append(f"envio no host -> chegada no viewer ms p50 {fmt(pct(transito, 50))} "
                      f"p99 {fmt(pct(transito, 99))} ({len(transito)} primeiros quadros, {onde})")
    return partes, (pct(transito, 50), pct(decodificacao, 50))


def fios(run, segundos, quantos=4):
    """The busiest threads of each side in the window, in cores."""
    leitura = {}
    for fim in ("start", "end"):
        arquivo = run / f"fios_{fim}.txt"
        if not arquivo.exists():
            return []
        for linha in arquivo.read_text().splitlines():
            lado, tid, nome, ticks = linha.split()
            leitura.setdefault((lado, tid, nome), {})[fim] = int(ticks)
    hz = float(dict(l.split("=", 1) for l in (run / "window.env").read_text().split()).get("ticks_per_s", 100))
    saida = []
    for lado, rotulo in (("server", "fios do host"), ("viewer", "fios do viewer")):
        uso = {}
        for (l, _tid, nome), t in leitura.items():
            if l == lado and "end" in t:
                grupo = re.sub(r"-\d+$", "-*", nome)   # a pool's threads together
                uso[grupo] = uso.get(grupo, 0) + (t["end"] - t.get("start", 0)) / hz / segundos
        maiores = sorted(uso.items(), key=lambda kv: -kv[1])[:quantos]
        saida.append(f"{rotulo} (núcleos): " + ", ".join(f"{n} {v:.2f}" for n, v in maiores))
    return saida


def main():
    run, label = Path(sys.argv[1]), sys.argv[2]
    env = dict(l.split("=", 1) for l in (run / "relogio.env").read_text().split())
    a, b = int(env["relogio_start_ns"]), int(env["relogio_end_ns"])

    host = linhas(run / "host" / LOGS / "qorbridge-agente.log", "custo médio do host por quadro", a, b)
    partes, custo = [], None
    if len(host) >= 2:
        p, u = host[0], host[-1]
        captura, codificacao = media_na_janela(p, u, "captura_ms"), media_na_janela(p, u, "codificacao_ms")
        partes.append(f"host codificou {fmt(por_segundo(p, u))} q/s (por quadro: captura {fmt(captura)} ms, "
                      f"codificação {fmt(codificacao)} ms)")
    elif antes := linhas(run / "host" / LOGS / "qorbridge-agente.log", "custo médio do host por quadro", 0, b):
        u = antes[-1][1]
        captura, codificacao = u.get("captura_ms"), u.get("codificacao_ms")
        partes.append(f"host por quadro, média desde o início ({u['quadros']:.0f} quadros): captura "
                      f"{fmt(captura)} ms, codificação {fmt(codificacao)} ms")
    else:
        captura = codificacao = None
        partes.append("host: sem linha de custo até o fim da janela")
    if captura is not None and codificacao is not None:
        custo = captura + codificacao
    trechos, p50s = percurso(run, a, b)
    partes += trechos
    metricas = run / "metrics.json"
    if metricas.exists() and custo is not None and None not in p50s:
        total = json.loads(metricas.read_text())["p50"]
        resto = total - custo - sum(p50s)
        partes.append(f"da latência p50 {total:.1f} ms: host {custo:.1f}, rede {p50s[0]:.1f}, decodificação "
                      f"{p50s[1]:.1f}, o resto {resto:.1f} ms ({100 * resto / total:.0f} %) depois de decodificado "
                      f"(fila de quadros, ritmo, envio à tela) ou antes da captura")
    partes += fios(run, (b - a) / 1e9)
    texto = f"{label} estágios: " + "; ".join(partes)
    print(texto)
    (run / "estagios.txt").write_text(texto + "\n")


if __name__ == "__main__":
    main()
