// The web pages in Debian's Chromium: a user logs in, sees the live page,
// searches this month's calls, pages and sorts them, plays a recording of
// each codec, downloads and deletes one, changes the password and logs out;
// limited users cannot fetch a foreign record. The server is the recorder's
// web server on 127.0.0.1 over a home folder that the fixture program
// writes. A screenshot of each page goes to the screenshot folder.
//
//   node pages_test.mjs --fixture PROGRAM --host PROGRAM --screenshots DIR
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  console.error(`FAILED: playwright-core is missing; ${here}/install-modules.sh installs it ` +
                `(${error.message})`);
  process.exit(1);
}

// Generous: the server runs under the sanitizers on a shared machine.
const kStartDeadlineMs = 90_000;
const kStepDeadlineMs = 30_000;

function Options() {
  const options = {};
  const args = process.argv.slice(2);
  for (let i = 0; i + 1 < args.length; i += 2) options[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['fixture', 'host', 'screenshots']) {
    if (!options[name]) throw new Error(`missing --${name}`);
  }
  return options;
}

// Polls `probe` until it gives a truthy value or the deadline passes.
async function PollUntil(what, deadlineMs, probe) {
  const end = Date.now() + deadlineMs;
  for (let delay = 20; ; delay = Math.min(delay * 2, 500)) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, delay));
  }
}

function Connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function Sha256(file) {
  return createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

// The question that the result page asks before a delete, in the language
// of the fixture home (English).
function ConfirmDeleteText() {
  const file = path.join(here, '..', '..', '..', 'resources', 'Lang', 'English.ini');
  const line = fs.readFileSync(file, 'utf8').split('\n').find((l) => l.startsWith('Web.ConfirmDelete='));
  return line.slice('Web.ConfirmDelete='.length).trim();
}

function Check(condition, message) {
  if (!condition) throw new Error(message);
}

class Run {
  constructor(options) {
    this.options = options;
    this.shots = 0;
    fs.mkdirSync(options.screenshots, { recursive: true });
    for (const old of fs.readdirSync(options.screenshots)) {
      if (old.endsWith('.png')) fs.rmSync(path.join(options.screenshots, old));
    }
  }

  async Step(name, body) {
    const started = Date.now();
    try {
      await body();
    } catch (error) {
      error.message = `step "${name}": ${error.message}`;
      throw error;
    }
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  }

  async Shot(page, name) {
    this.shots += 1;
    const file = path.join(this.options.screenshots,
                           `${String(this.shots).padStart(2, '0')}-${name}.png`);
    await page.screenshot({ path: file, fullPage: true });
  }
}

// The fixture home and the server on it; Stop() ends the server in order.
class Server {
  constructor(options, folder) {
    this.home = path.join(folder, 'home');
    this.portFile = path.join(folder, 'port');
    // The server's secret key stays inside the test's folder.
    this.env = { ...process.env, XDG_CONFIG_HOME: path.join(folder, 'config') };
    const made = spawnSync(options.fixture, [this.home, path.join(folder, 'manifest.json')],
                           { env: this.env, encoding: 'utf8' });
    Check(made.status === 0, `fixture program failed (${made.status}): ${made.stderr}`);
    this.manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.json'), 'utf8'));
    this.log = '';
    this.process = spawn(options.host, [this.home, this.portFile],
                         { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    for (const stream of [this.process.stdout, this.process.stderr])
      stream.on('data', (chunk) => { this.log += chunk; });
    this.exited = new Promise((resolve) => this.process.once('exit', (code, signal) =>
      resolve({ code, signal })));
    this.exit = null;
    this.exited.then((exit) => { this.exit = exit; });
  }

  async WaitForPort() {
    this.port = await PollUntil('the port file', kStartDeadlineMs, () => {
      if (this.exit) {
        throw new Error(`server ended at start: ${JSON.stringify(this.exit)}\n${this.log}`);
      }
      const text = fs.existsSync(this.portFile) ? fs.readFileSync(this.portFile, 'utf8') : '';
      return text.endsWith('\n') ? Number(text) : 0;
    });
    await PollUntil(`127.0.0.1:${this.port}`, kStartDeadlineMs, () => Connects(this.port));
    this.base = `http://127.0.0.1:${this.port}`;
  }

  async Stop() {
    if (!this.exit) this.process.kill('SIGTERM');
    let timer;
    const end = new Promise((resolve) => {
      timer = setTimeout(() => resolve(null), kStartDeadlineMs);
    });
    const exit = await Promise.race([this.exited, end]);
    clearTimeout(timer);
    if (!exit) {
      this.process.kill('SIGKILL');
      throw new Error(`server did not stop within ${kStartDeadlineMs} ms\n${this.log}`);
    }
    Check(exit.code === 0, `server ended with ${JSON.stringify(exit)}\n${this.log}`);
  }

  Account(name) {
    return this.manifest.accounts.find((a) => a.name === name);
  }
}

async function LaunchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--disable-background-networking', '--no-first-run', '--disable-sync',
           '--disable-component-update', '--disable-default-apps', '--no-default-browser-check',
           '--disable-extensions', '--disable-domain-reliability', '--metrics-recording-only',
           '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

async function LogIn(page, server, name, password) {
  await page.goto(`${server.base}/`);
  await page.fill('input[name=username]', name);
  await page.fill('input[name=password]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[type=submit]')]);
}

// The record IDs of the result page's rows, in the page's order.
async function ShownRecordIds(page) {
  return page.$$eval('a[href^="delete?rid="]',
                     (links) => links.map((a) => Number(a.getAttribute('href').split('=')[1])));
}

async function ShownChannels(page) {
  return page.$$eval('a[href^="delete?rid="]',
                     (links) => links.map((a) => Number(a.closest('tr').cells[1].textContent)));
}

async function ExpectPaging(page, rows, summary) {
  await page.waitForFunction((text) => document.body.innerText.includes(text), summary,
                             { timeout: kStepDeadlineMs });
  const ids = await ShownRecordIds(page);
  Check(ids.length === rows, `expected ${rows} rows with "${summary}", found ${ids.length}`);
}

async function ClickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation({ timeout: kStepDeadlineMs }), page.click(selector)]);
}

async function Main() {
  const options = Options();
  const started = Date.now();
  const run = new Run(options);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvane-browser-'));
  let server = null;
  let browser = null;
  try {
    await run.Step('start the server on the fixture home', async () => {
      server = new Server(options, folder);
      await server.WaitForPort();
    });
    browser = await LaunchBrowser();
    const context = await browser.newContext({ acceptDownloads: true });
    context.setDefaultTimeout(kStepDeadlineMs);
    const page = await context.newPage();
    const records = server.manifest.records;
    const admin = server.Account('admin');

    await run.Step('log in', async () => {
      await page.goto(`${server.base}/`);
      await run.Shot(page, 'login');
      await LogIn(page, server, admin.name, admin.password);
      Check(/\/ChannelsState\.html$/i.test(page.url()), `landed on ${page.url()}`);
    });

    await run.Step('live page: a row per channel, both cookies', async () => {
      const rows = page.locator('div.main tr[bgcolor]:not([bgcolor="#d8ecec"])');
      await PollUntil(`${server.manifest.channels} channel rows`, kStepDeadlineMs,
                      async () => (await rows.count()) === server.manifest.channels);
      const names = (await context.cookies()).map((c) => c.name).sort();
      Check(JSON.stringify(names) === '["SessionToken","UserName"]',
            `cookies ${JSON.stringify(names)}`);
      await run.Shot(page, 'live');
    });

    await run.Step('search this month: 20 rows, page 1 of 3', async () => {
      await page.goto(`${server.base}/Search.html`);
      await page.check('input[name=checktime_temp]');
      await page.selectOption('select[name=time_temp]', 'thismonth');
      await run.Shot(page, 'search-form');
      await ClickAndWait(page, 'form[name=searchform] input[type=submit]');
      await ExpectPaging(page, 20, '(1/3 total)');
      await run.Shot(page, 'result-page-1');
    });

    await run.Step('play a recording of each codec', async () => {
      for (const codec of ['pcm16', 'alaw', 'msadpcm', 'gsm']) {
        const shown = await ShownRecordIds(page);
        const record = records.find((r) => r.codec === codec && shown.includes(r.id));
        Check(record, `no ${codec} record on the page`);
        await page.click(`a[value*="rid=${record.id}"]`);
        try {
          await page.waitForFunction(({ id, seconds }) => {
            const audio = document.getElementById('WMPlay');
            return audio.src.endsWith(`rid=${id}`) && audio.error === null &&
                   audio.readyState >= 1 && Math.abs(audio.duration - seconds) < 0.1;
          }, { id: record.id, seconds: record.seconds }, { timeout: kStepDeadlineMs });
        } catch (error) {
          const state = await page.$eval('#WMPlay', (a) => ({
            src: a.src, readyState: a.readyState, duration: a.duration,
            error: a.error && `${a.error.code} ${a.error.message}`,
          }));
          throw new Error(`${codec} (record ${record.id}, ${record.seconds} s): ` +
                          `player ${JSON.stringify(state)}`);
        }
      }
      await page.$eval('#WMPlay', (audio) => audio.pause());
      await run.Shot(page, 'played');
    });

    await run.Step('download a recording: same SHA-256 as the file', async () => {
      const shown = await ShownRecordIds(page);
      const record = records.find((r) => r.codec === 'gsm' && shown.includes(r.id));
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.click(`a[href="play?file=${path.basename(record.file)}&rid=${record.id}"]`),
      ]);
      const saved = await download.path();
      Check(Sha256(saved) === Sha256(record.file),
            `downloaded ${fs.statSync(saved).size} bytes differ from ${record.file}`);
    });

    await run.Step('next and last page', async () => {
      const first = await ShownRecordIds(page);
      await ClickAndWait(page, 'a[href="gotopage?page=next"]');
      await ExpectPaging(page, 20, '(2/3 total)');
      const second = await ShownRecordIds(page);
      Check(!second.some((id) => first.includes(id)), 'page 2 repeats rows of page 1');
      await run.Shot(page, 'result-page-2');
      await ClickAndWait(page, 'a[href="gotopage?page=last"]');
      await ExpectPaging(page, 5, '(3/3 total)');
      await run.Shot(page, 'result-page-3');
    });

    await run.Step('sort by a column header', async () => {
      const before = await ShownRecordIds(page);
      await ClickAndWait(page, 'a[href^="controlpanel?sess=sort&iCol=10&"]');
      const once = await ShownChannels(page);
      const ascending = once.every((c, i) => i === 0 || once[i - 1] <= c);
      const descending = once.every((c, i) => i === 0 || once[i - 1] >= c);
      Check(ascending || descending, `channels not in order: ${once}`);
      Check(JSON.stringify(await ShownRecordIds(page)) !== JSON.stringify(before),
            'the sort left the rows as they were');
      await ClickAndWait(page, 'a[href^="controlpanel?sess=sort&iCol=10&"]');
      const twice = await ShownChannels(page);
      const reversed = ascending ? twice.every((c, i) => i === 0 || twice[i - 1] >= c)
                                 : twice.every((c, i) => i === 0 || twice[i - 1] <= c);
      Check(reversed && twice[0] !== once[0], `second click did not reverse: ${once} -> ${twice}`);
      await run.Shot(page, 'sorted');
    });

    await run.Step('grade view', async () => {
      await page.goto(`${server.base}/viewgrade?seqid=${records[0].seqid}`);
      const text = await page.innerText('body');
      Check(text.includes('Greeting') && text.includes('Tone'), 'grade criteria not shown');
      await run.Shot(page, 'grade');
    });

    await run.Step('delete a record: row and file gone', async () => {
      await page.goto(`${server.base}/gotopage?page=first`);
      const [id] = await ShownRecordIds(page);
      const record = records.find((r) => r.id === id);
      Check(record, `no record row on the result page (found ${id})`);
      Check(fs.existsSync(record.file), `${record.file} missing before the delete`);
      // The page asks first; a dismissed question sends nothing.
      const sent = [];
      const watch = (request) => { if (request.url().includes('delete?rid=')) sent.push(request); };
      page.on('request', watch);
      let asked = null;
      page.once('dialog', async (dialog) => { asked = dialog.message(); await dialog.dismiss(); });
      await page.click(`a[href^="delete?rid=${id}"]`);
      await PollUntil('the question before the delete', kStepDeadlineMs, () => asked !== null);
      Check(asked === ConfirmDeleteText(), `asked "${asked}"`);
      // A round trip to the page: the click's handler has returned by now.
      await page.evaluate(() => document.readyState);
      Check(sent.length === 0, `a dismissed question sent ${sent.map((r) => r.url())}`);
      Check(fs.existsSync(record.file), `${record.file} deleted although the question was dismissed`);
      page.off('request', watch);
      page.once('dialog', (dialog) => dialog.accept());
      await ClickAndWait(page, `a[href^="delete?rid=${id}"]`);
      await page.goto(`${server.base}/gotopage?page=first`);
      const pages = await page.evaluate(() => document.body.innerText.match(/\(1\/(\d+) total\)/));
      Check(pages, 'no result paging after the delete');
      for (let n = 1; n <= Number(pages[1]); ++n) {
        await page.goto(`${server.base}/gotopage?page=${n}`);
        Check(!(await ShownRecordIds(page)).includes(id), `record ${id} still on page ${n}`);
      }
      await PollUntil(`${record.file} to go`, kStepDeadlineMs, () => !fs.existsSync(record.file));
      await run.Shot(page, 'after-delete');
    });

    const newPassword = 'changed-pw';
    await run.Step('change the password and log out', async () => {
      await page.goto(`${server.base}/ModifyPass.html`);
      await page.fill('input[name=old_password]', admin.password);
      await page.fill('input[name=new_password]', newPassword);
      await page.fill('input[name=confirm_new_password]', newPassword);
      await run.Shot(page, 'change-password');
      await ClickAndWait(page, 'form[name=passform] input[type=submit]');
      Check((await page.innerText('body')).includes('Done!'), 'no success message');
      await page.goto(`${server.base}/Search.html`);
      await ClickAndWait(page, 'a[href="Logout.html"]');
      await page.goto(`${server.base}/Search.html`);
      Check((await page.innerText('body')).includes('You are not logged in!'),
            'Search.html after logout does not say so');
      await run.Shot(page, 'logged-out');
    });

    await run.Step('the old password fails, the new one logs in', async () => {
      await LogIn(page, server, admin.name, admin.password);
      Check((await page.innerText('body')).includes('Wrong user name or password!'),
            'the old password was not refused');
      await LogIn(page, server, admin.name, newPassword);
      Check(/\/ChannelsState\.html$/i.test(page.url()), `landed on ${page.url()}`);
    });

    await run.Step('limited users get 404 for a foreign record', async () => {
      const cases = [
        { user: 'chanuser', own: (r) => r.chan <= 2, foreign: (r) => r.chan > 2 },
        { user: 'agentuser', own: (r) => r.agent === 'Alice', foreign: (r) => r.agent !== 'Alice' },
      ];
      const left = records.filter((r) => fs.existsSync(r.file));
      for (const c of cases) {
        const limited = await browser.newContext();
        const limitedPage = await limited.newPage();
        const account = server.Account(c.user);
        await LogIn(limitedPage, server, account.name, account.password);
        await run.Shot(limitedPage, `${c.user}-home`);
        const own = left.find(c.own);
        const foreign = left.find(c.foreign);
        const get = (r) => limited.request.get(
            `${server.base}/play?file=${path.basename(r.file)}&rid=${r.id}`);
        const ownReply = await get(own);
        Check(ownReply.status() === 200,
              `${c.user}: own record ${own.id} gave ${ownReply.status()}`);
        const foreignReply = await get(foreign);
        Check(foreignReply.status() === 404,
              `${c.user}: foreign record ${foreign.id} gave ${foreignReply.status()}`);
        await limited.close();
      }
    });
  } catch (error) {
    if (server) error.message += `\n--- server output ---\n${server.log}`;
    throw error;
  } finally {
    if (browser) await browser.close();
    if (server) await server.Stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`all steps passed in ${((Date.now() - started) / 1000).toFixed(1)} s; ` +
              `screenshots in ${options.screenshots}`);
}

try {
  await Main();
} catch (error) {
  console.error(`FAILED: ${error.stack || error}`);
  process.exit(1);
}
