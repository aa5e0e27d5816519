// What the end-to-end tests of local MCP access share: the harness (a running Corvella without a
// window, see Corvella/tests/access/AccessHarness.cpp) with its one-line commands, and SDK clients
// that reach it through corvella-mcp.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import readline from 'node:readline';

export const denied = 'Account access is not enabled or was revoked in Corvella.';
export const notReady = 'MCP is disabled or Corvella is not ready.';
export const fallbackText =
  'Open Corvella and enable MCP for the selected account in Settings. The local connection is unavailable.';

export class Harness {
  // Starts the harness and waits for its "ready <socket path> <alice's id>" line.
  static async start(program) {
    const harness = new Harness();
    harness.process = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    harness.lines = readline.createInterface({ input: harness.process.stdout })[Symbol.asyncIterator]();
    const { value } = await harness.lines.next();
    assert.ok(value && value.startsWith('ready '), `the harness did not start: ${value}`);
    [, harness.socketPath, harness.alice] = value.split(' ');
    return harness;
  }

  // One command and its one-line answer, which must begin with "ok".
  async tell(command) {
    this.process.stdin.write(command + '\n');
    const { value, done } = await this.lines.next();
    assert.ok(!done, `the harness ended before answering ${command}`);
    assert.ok(value.startsWith('ok'), `${command}: ${value}`);
    return value;
  }

  // The process's threads, open files and local sockets, and the main thread's longest pause since
  // the last call.
  async stats() {
    const answer = await this.tell('stats');
    return Object.fromEntries([...answer.matchAll(/(\w+)=(\d+)/g)].map(([, k, v]) => [k, Number(v)]));
  }

  async quit() {
    if (this.process && this.process.exitCode === null) {
      this.process.stdin.write('quit\n');
      await new Promise((resolve) => this.process.once('exit', resolve));
    }
  }
}

// An SDK client with its own corvella-mcp process, told to use this socket.
export async function connect(serverProgram, socket) {
  const client = new Client({ name: 'corvella-access-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: serverProgram, args: ['--socket', socket] }));
  return client;
}

// A tool's answer: the parsed payload of a success, or the error's text.
export async function call(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content[0].text;
  return result.isError ? { error: text } : { payload: JSON.parse(text) };
}
