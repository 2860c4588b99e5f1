/*
 * Keeps the Helm values of the ArgoCD release as YAML text inside the program, which the helm
 * manager writes to a temporary file for helm's -f.
 */
#include "chart/providers/helm/argocd_values.h"

namespace nimbrel::chart {

// The adjacent literals join into one string, so each line needs its own \n. The leading spaces
// are YAML nesting: the Lua lines must stay indented deeper than their key.
const std::string_view kArgoCDValues =
    "# global: \n"
    "#   imagePullSecrets:\n"
    "#     - name: docker-pat-secret\n"
    "\n"
    "fullnameOverride: argocd\n"
    "\n"
    "configs:\n"
    "  cm:\n"
    "    resource.customizations.health.argoproj.io_Application: |\n"
    "      hs = {}\n"
    "      hs.status = \"Progressing\"\n"
    "      hs.message = \"\"\n"
    "      if obj.status ~= nil then\n"
    "        if obj.status.health ~= nil then\n"
    "          hs.status = obj.status.health.status\n"
    "          if obj.status.health.message ~= nil then\n"
    "            hs.message = obj.status.health.message\n"
    "          end\n"
    "        end\n"
    "      end\n"
    "      return hs\n"
    "\n"
    "repoServer:\n"
    "  env:\n"
    "    - name: ARGOCD_EXEC_TIMEOUT\n"
    "      value: \"180s\"\n";

}  // namespace nimbrel::chart
