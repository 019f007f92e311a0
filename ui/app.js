// Keeps the service alive with heartbeats and shows whether it answers.
const token = new URLSearchParams(location.search).get("t") || "";
const status = document.getElementById("status");

async function ping() {
  try {
    const r = await fetch("/api/ping", { headers: { "X-Token": token } });
    status.textContent = r.ok ? "Vantle is running." : "Vantle refused this page (" + r.status + ").";
  } catch (e) {
    status.textContent = "Vantle has stopped.";
  }
}

ping();
setInterval(ping, 5000);
