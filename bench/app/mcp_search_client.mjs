// The client half of mcp_search_bench: the MCP SDK's own client starts corvella-mcp and calls the
// search tool `calls` times, one after another, each for another word; prints one line of figures
// (milliseconds): "calls=<n> answered=<n> p50=<ms> p95=<ms> max=<ms>".
// Usage: node mcp_search_client.mjs <tests/mcp-client folder> <corvella-mcp> <socket> <accountId> <calls>
import { createRequire } from 'node:module';
import path from 'node:path';

const [clientFolder, serverProgram, socket, accountId, callsText] = process.argv.slice(2);
// The SDK is installed once, for the tests, in tests/mcp-client.
const require = createRequire(path.join(clientFolder, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const calls = Number(callsText);
const client = new Client({ name: 'corvella-search-bench', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: serverProgram, args: ['--socket', socket] }));
const samples = [];
let answered = 0;
for (let n = 0; n < calls; ++n) {
  const started = process.hrtime.bigint();
  const result = await client.callTool({
    name: 'corvella_search',
    arguments: { accountId, query: `pedido ${n % 2500}` },
  });
  samples.push(Number(process.hrtime.bigint() - started) / 1e6);
  if (!result.isError) ++answered;
  else if (n === 0) console.error(`the first call failed: ${result.content[0].text}`);
}
await client.close();
samples.sort((a, b) => a - b);
const at = (p) => samples[Math.min(samples.length - 1, Math.floor(p * samples.length))].toFixed(2);
console.log(`calls=${calls} answered=${answered} p50=${at(0.5)} p95=${at(0.95)} max=${at(1)}`);
