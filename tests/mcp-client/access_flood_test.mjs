// Local MCP access under a flood: 16 idle connections on the bridge, then 20 corvella-mcp processes
// (each the SDK's own client) making 200 calls between them. The bridge serves eight connections at
// once and closes the others at once; every call gets an answer or corvella-mcp's fallback, the
// running Corvella (the harness) keeps its main thread moving, and its threads and open files come
// back to what they were once the flood is over.
// Usage: node access_flood_test.mjs <app_access_harness> <corvella-mcp>
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { Harness, call, connect, fallbackText } from './access_support.mjs';

const [harnessProgram, serverProgram] = process.argv.slice(2);
assert.ok(harnessProgram && serverProgram, 'usage: node access_flood_test.mjs <harness> <corvella-mcp>');

const idleConnections = 16;
const clients = 20;
const callsPerClient = 10;
const servedAtOnce = 8;
// A hang, not a speed: the bridge's reader waits at most 20 s for the main thread.
const longestCallMs = 25_000;

let harness;

before(async () => {
  harness = await Harness.start(harnessProgram);
  assert.match(await harness.tell('enable'), /running=true/);
  await harness.tell(`share ${harness.alice}`);
});

after(async () => {
  await harness?.quit();
});

// A connection that sends nothing until told; `closed` settles when the bridge closes it, `lines`
// holds what it was answered.
function idleConnection(socketPath) {
  const socket = net.createConnection(socketPath);
  const connection = { socket, open: true, received: '' };
  socket.on('error', () => {}); // a reset is a close too
  socket.on('data', (bytes) => (connection.received += bytes.toString('utf8')));
  connection.closed = new Promise((resolve) => socket.once('close', resolve)).then(() => (connection.open = false));
  return connection;
}

// The calls one client makes, each tool in turn.
function callOf(alice, n) {
  switch (n % 4) {
    case 0:
      return ['corvella_search', { accountId: alice, query: 'parceria' }];
    case 1:
      return ['corvella_accounts', {}];
    case 2:
      return ['corvella_turns', { accountId: alice, turn: 'theirs' }];
    default:
      return ['corvella_tasks', { accountId: alice }];
  }
}

// What the harness counts once its threads and local sockets are back to `start`'s and its open
// files no more (the engine's connections to the mail servers come and go with its sync); the
// last seen when that does not come.
async function settledStats(start, ms = 20_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const now = await harness.stats();
    const back = now.threads === start.threads && now.local === start.local && now.fds <= start.fds;
    if (back || Date.now() > deadline) return now;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('idle connections and 200 calls from 20 processes: the extras closed, every call answered', async () => {
  const alice = harness.alice;
  // One of each call first, so what the first reads start for good (the decoding pool, the
  // engine's readers) is counted in the starting figures.
  const warm = await connect(serverProgram, harness.socketPath);
  for (let n = 0; n < 4; ++n) {
    const [name, args] = callOf(alice, n);
    assert.ok((await call(warm, name, args)).payload, name);
  }
  await warm.close();
  const before = await harness.stats();

  // Sixteen idle connections: eight take the bridge's places until its 2 s time-out, the other
  // eight are closed at once. One of the eight still open is then served, which it would not be
  // were the eight closed ones the places' holders timing out.
  const idle = Array.from({ length: idleConnections }, () => idleConnection(harness.socketPath));
  const closedFirst = [];
  await new Promise((resolve) => {
    for (const connection of idle)
      connection.closed.then(() => {
        closedFirst.push(connection);
        if (closedFirst.length === idleConnections - servedAtOnce) resolve();
      });
  });
  const held = idle.filter((c) => c.open);
  assert.equal(held.length, servedAtOnce);
  assert.ok(closedFirst.every((c) => c.received === ''), 'the extras were closed unanswered');
  held[0].socket.write(JSON.stringify({ name: 'corvella_accounts', arguments: {} }) + '\n');
  await held[0].closed;
  assert.match(held[0].received, /^\{.*"isError":false.*\}\n$/s, 'a held connection is served');

  // The flood, while the idle connections still hold their places and after they time out.
  const outcomes = await Promise.all(
    Array.from({ length: clients }, async () => {
      const client = await connect(serverProgram, harness.socketPath);
      const results = [];
      try {
        for (let n = 0; n < callsPerClient; ++n) {
          const [name, args] = callOf(alice, n);
          const started = Date.now();
          const answer = await call(client, name, args);
          results.push({ name, answer, ms: Date.now() - started });
        }
      } finally {
        await client.close();
      }
      return results;
    }),
  );
  const results = outcomes.flat();
  assert.equal(results.length, clients * callsPerClient);
  for (const { name, answer, ms } of results) {
    assert.ok(answer.payload || answer.error === fallbackText, `${name}: ${JSON.stringify(answer)}`);
    assert.ok(ms <= longestCallMs, `${name} took ${ms} ms`);
  }
  for (const { name, answer } of results.filter((r) => r.answer.payload && r.name === 'corvella_search'))
    assert.equal(answer.payload.results[0]?.subject, 'Proposta de parceria', name);
  await Promise.all(idle.map((c) => c.closed));

  const during = await harness.stats();
  const answered = results.filter((r) => r.answer.payload).length;
  const slowest = Math.max(...results.map((r) => r.ms));
  console.log(
    `# ${answered} of ${results.length} calls answered, the others the fallback; slowest call ${slowest} ms; ` +
      `main thread's longest pause ${during.gap} ms`,
  );
  assert.ok(answered > 0, 'the bridge served calls once the idle connections were gone');

  const after = await settledStats(before);
  console.log(`# before ${JSON.stringify(before)}, after ${JSON.stringify(after)}`);
  assert.deepEqual({ threads: after.threads, local: after.local }, { threads: before.threads, local: before.local });
  assert.ok(after.fds <= before.fds, `open files: ${before.fds} before, ${after.fds} after`);
});
