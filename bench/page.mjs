// What the benchmarks that drive the page measure in it.

// The p-th share of xs (0.95: the 95th percentile).
export const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// The gaps between the page's frames while `during` (an async function) runs.
export async function frameGaps(page, during) {
  await page.evaluate(() => {
    window.gaps = [];
    let last = performance.now();
    const frame = (now) => {
      window.gaps.push(now - last);
      last = now;
      if (!window.stopFrames) requestAnimationFrame(frame);
    };
    window.stopFrames = false;
    requestAnimationFrame(frame);
  });
  await during();
  return page.evaluate(() => {
    window.stopFrames = true;
    return window.gaps.slice(1);
  });
}
