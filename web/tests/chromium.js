// Debian's chromium for the page checks, driven by playwright-core: headless,
// a fresh profile, no network of its own, gc() exposed to the page and its
// worker (for memory figures after garbage collection), and the autoplay
// policy opened, so that the player's checks play without a click. Also the resident
// memory of the browser's renderer processes, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

import { chromium } from 'playwright-core';

export const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

export function launch(profile, { viewport = { width: 1280, height: 860 } } = {}) {
  return chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    acceptDownloads: true,
    viewport,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required', '--js-flags=--expose-gc'],
  });
}

function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      // A child process may rewrite its arguments into one text.
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' ');
      table.push({
        pid: Number(entry),
        parent: Number(/^PPid:\s+(\d+)/m.exec(status)?.[1] ?? 0),
        rssKb: Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0),
        anonKb: Number(/^RssAnon:\s+(\d+)/m.exec(status)?.[1] ?? 0),
        peakKb: Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0),
        pid: Number(entry),
        cmdline,
      });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// The proportional share of a process's resident pages, in bytes: its own
// pages, and shared ones divided by the processes that share them.
function pssOf(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

// The resident memory of each renderer process of the browser that runs
// with this profile, largest first: {rss, anon, pss, peak} in bytes, peak
// the most it was resident at any time, anon the
// part that is the process's own (not pages of files, such as the browser's
// program, that other processes share), pss its share of all (shared pages
// divided among the processes that share them). A page and its workers live in one
// renderer; the largest is the page's.
export function rendererMemory(profile) {
  const table = processTable();
  const roots = table.filter((p) => p.cmdline.includes(`--user-data-dir=${profile} `)
    && !p.cmdline.includes('--type='));
  const children = new Map();
  for (const p of table) children.set(p.parent, [...(children.get(p.parent) ?? []), p]);
  const found = [];
  const walk = (p) => {
    if (p.cmdline.includes('--type=renderer ')) {
      found.push({ rss: p.rssKb * 1024, anon: p.anonKb * 1024, pss: pssOf(p.pid), peak: p.peakKb * 1024 });
    }
    for (const child of children.get(p.pid) ?? []) walk(child);
  };
  for (const root of roots) walk(root);
  return found.sort((a, b) => b.rss - a.rss);
}

// Collects garbage in the page and in its workers.
export async function collectGarbage(page) {
  for (let round = 0; round < 2; ++round) {
    await page.evaluate(() => globalThis.gc?.());
    for (const worker of page.workers()) await worker.evaluate(() => globalThis.gc?.());
  }
}

// Opens the messages (where the chosen files are listed) when the page
// has them behind the header's button.
export async function openMessages(page) {
  if (await page.isVisible('#messages-toggle') && (await page.getAttribute('#messages-toggle', 'aria-expanded')) !== 'true') {
    await page.click('#messages-toggle');
  }
}

// Removes every file chosen in the page, one "Remove" button at a time,
// letting the page settle after each.
export async function removeChosenFiles(page, settle) {
  for (;;) {
    const remove = await page.$('#chosen button');
    if (!remove) return;
    await openMessages(page);
    await remove.click();
    await settle();
  }
}
