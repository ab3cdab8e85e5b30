#pragma once

// A TCP relay on loopback that delays everything by a fixed time each way, as a slow link
// does: each connection reaches its target one delay after it was made, and every chunk of
// bytes, and the end of the stream, arrives one delay after it was sent. A python3 script.

#include "PortReport.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

inline const QByteArray kDelayRelayScript = R"PY(
import asyncio, sys

target_port, delay = int(sys.argv[1]), float(sys.argv[2])

async def take(reader, queue):
    loop = asyncio.get_running_loop()
    try:
        while True:
            data = await reader.read(65536)
            queue.put_nowait((loop.time() + delay, data))
            if not data:
                return
    except (OSError, asyncio.CancelledError):
        queue.put_nowait((loop.time() + delay, b''))

async def give(queue, writer):
    loop = asyncio.get_running_loop()
    try:
        while True:
            when, data = await queue.get()
            if when > loop.time():
                await asyncio.sleep(when - loop.time())
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except OSError:
        pass
    writer.close()

async def relay(client_reader, client_writer):
    up, down = asyncio.Queue(), asyncio.Queue()
    taking = asyncio.ensure_future(take(client_reader, up))
    await asyncio.sleep(delay)
    try:
        server_reader, server_writer = await asyncio.open_connection('127.0.0.1', target_port)
    except OSError:
        taking.cancel()
        client_writer.close()
        return
    await asyncio.gather(taking, give(up, server_writer), take(server_reader, down),
                         give(down, client_writer))

async def main():
    server = await asyncio.start_server(relay, '127.0.0.1', 0)
    print('PORT', server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()

asyncio.run(main())
)PY";

class DelayRelay {
public:
    DelayRelay(quint16 targetPort, int delayMs)
    {
        const QString script = m_dir.filePath(QStringLiteral("relay.py"));
        writeFile(script, kDelayRelayScript);
        port = quint16(startReportingPort(
            m_process, {script, QString::number(targetPort), QString::number(delayMs / 1000.0)},
            10000));
    }
    ~DelayRelay()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    quint16 port = 0; // 0: it did not start

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace testsupport
