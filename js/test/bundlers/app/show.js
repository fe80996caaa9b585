// What the page shows: the library's results on a fixed series, as the bit
// patterns of the binary32 outputs, in <pre id="result"> (JSON), or the
// error, for the test to read from the page.
export const prices = Array.from({ length: 120 }, (_, i) => 100 + 7 * Math.sin(i / 6) + (i % 4) * 0.25);

const hex = (floats) => Array.from(new Uint32Array(Float32Array.from(floats).buffer), (w) => w.toString(16).padStart(8, "0"));

export function show(twopole) {
  const out = document.getElementById("result");
  twopole.ready
    .then(() => {
      const { Filter, FilterBank, highpass, superSmoother } = twopole;
      const live = new Filter("SuperSmoother", 20);
      const bank = new FilterBank("Highpass", [10, 48]);
      out.textContent = JSON.stringify({
        highpass: hex(highpass(prices, 48)),
        superSmoother: hex(superSmoother(prices, 20)),
        live: hex(prices.map((x) => live.update(x))),
        bank: hex(bank.update([...prices, ...prices])),
        saved: Array.from(live.save(), (b) => b.toString(16).padStart(2, "0")).join(""),
      });
    })
    .catch((error) => {
      out.textContent = `error: ${error.message}`;
    });
}
